// Where a station finds each recorder's files: the roots the recorders publish in the shared
// database, overridden by the station's own "Recorder"/"Roots", and the relative paths of the
// index resolved under them.
#include "data/footage/FootagePlaces.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/footage/RecorderRoots.h"
#include "services/AppSettings.h"
#include "services/RootPaths.h"
#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

TEST(RootPathsTest, APathUnderTheRootIsKeptRelativeAndFoundAgain) {
  struct Case {
    std::string root, path, relative;
  } cases[] = {
      {"/srv/rec", "/srv/rec/Recordings/K/2024-03-05/14-00-00.mkv",
       "Recordings/K/2024-03-05/14-00-00.mkv"},
      {"/srv/rec/", "/srv/rec/a.mkv", "a.mkv"},
      // Outside the root, or only sharing its first letters: kept whole.
      {"/srv/rec", "/srv/recorded/a.mkv", "/srv/recorded/a.mkv"},
      {"/srv/rec", "/srv/rec", "/srv/rec"},
      {"", "/srv/rec/a.mkv", "/srv/rec/a.mkv"},
      {"/", "/a.mkv", "/a.mkv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RootRelativePath(c.root, c.path), c.relative) << c.root << " " << c.path;
    if (!c.root.empty()) {
      EXPECT_EQ(PathUnderRoot(c.root, c.relative), c.path) << c.root;
    }
  }
  // A stored text never reaches outside the root it is read under.
  for (const char* escaping : {"..", "../etc/passwd", "Recordings/../../x", "a/.."})
    EXPECT_EQ(PathUnderRoot("/srv/rec", escaping), "") << escaping;
  EXPECT_EQ(PathUnderRoot("/srv/rec", "a..b/..c.mkv"), "/srv/rec/a..b/..c.mkv");
  EXPECT_EQ(PathUnderRoot("", "a.mkv"), "");
  EXPECT_EQ(PathUnderRoot("/srv/rec", ""), "");
}

TEST(RecorderRootsSettingTest, EntriesAreNameEqualsAWholeFolder) {
  std::map<std::string, std::string> roots;
  std::string error;
  EXPECT_TRUE(ParseRecorderRoots("", roots, error));
  EXPECT_TRUE(roots.empty());
  EXPECT_TRUE(ParseRecorderRoots(" north = /mnt/north ;south=/mnt/s p a c e;", roots, error))
      << error;
  EXPECT_EQ(roots, (std::map<std::string, std::string>{{"north", "/mnt/north"},
                                                       {"south", "/mnt/s p a c e"}}));
  // Wrong entries are named and left out; the right ones still count.
  EXPECT_FALSE(
      ParseRecorderRoots("north=mnt/north;=/x;two words=/y;east=/mnt/east;west", roots, error));
  EXPECT_EQ(roots, (std::map<std::string, std::string>{{"east", "/mnt/east"}}));
  EXPECT_EQ(error, "not NAME=/FOLDER: \"north=mnt/north\", \"=/x\", \"two words=/y\", \"west\"");
}

class FootagePlacesTestFixture : public DataTest {};
using FootagePlacesTest = OnBackend<FootagePlacesTestFixture>;
RUN_ON_BOTH_BACKENDS(FootagePlacesTest);

TEST_P(FootagePlacesTest, PublishedRootsServeUnlessTheStationNamesItsOwn) {
  std::string error;
  ASSERT_TRUE(PublishRecorderRoot("north", "/srv/old", 1, error)) << error;
  ASSERT_TRUE(PublishRecorderRoot("north", home_.Path() + "north", 2, error)) << error;
  ASSERT_TRUE(PublishRecorderRoot("south", "/srv/south", 2, error)) << error;
  std::map<std::string, std::string> published;
  ASSERT_TRUE(SelectRecorderRoots(published, error)) << error;
  EXPECT_EQ(published, (std::map<std::string, std::string>{{"north", home_.Path() + "north"},
                                                           {"south", "/srv/south"}}));

  // This station mounts south elsewhere; a wrong entry is said and the rest still apply.
  WriteSetting("Recorder", "Roots", "SOUTH=" + home_.Path() + "south;bad");
  FootagePlaces places;
  EXPECT_FALSE(FootagePlaces::Load(places, error));
  EXPECT_EQ(error, "FootagePlaces exception: \"Recorder\"/\"Roots\": not NAME=/FOLDER: \"bad\"");
  EXPECT_EQ(places.FileOf("North", "Recordings/a.mkv"), home_.Path() + "north/Recordings/a.mkv");
  EXPECT_EQ(places.FileOf("south", "Recordings/a.mkv"), home_.Path() + "south/Recordings/a.mkv");
  EXPECT_EQ(places.FileOf("east", "Recordings/a.mkv"), "");  // no root known here
  EXPECT_EQ(places.FileOf("east", "/old/whole/path.mkv"), "/old/whole/path.mkv");
  EXPECT_EQ(places.FileOf("north", "../south/Recordings/a.mkv"), "");

  // Readable only when the file is there.
  std::filesystem::create_directories(home_.Path() + "north/Recordings");
  std::ofstream(home_.Path() + "north/Recordings/a.mkv") << "x";
  EXPECT_EQ(places.ReadableFileOf("north", "Recordings/a.mkv"),
            home_.Path() + "north/Recordings/a.mkv");
  EXPECT_EQ(places.ReadableFileOf("south", "Recordings/a.mkv"), "");
  EXPECT_EQ(places.ReadableFileOf("east", "Recordings/a.mkv"), "");

  WriteSetting("Recorder", "Roots", "");
  ASSERT_TRUE(FootagePlaces::Load(places, error)) << error;
  EXPECT_EQ(places.FileOf("south", "Recordings/a.mkv"), "/srv/south/Recordings/a.mkv");
}

}  // namespace
}  // namespace vistrelon
