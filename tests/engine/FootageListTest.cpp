/*
 * Lists capture files from the weekday folders of several drive roots and summarises them. Capture
 * files are written with a description and time and mixed with files that must be left out;
 * GetListOfAVIFiles takes folder names from WeekdayFolders and the roots, fills the list and total
 * size, and orders them newest first across drives. A file still being written stays out of the
 * list until it is released.
 */
#include "engine/FootageList.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>

#include "engine/AviFunctions.h"
#include "support/CaptureFiles.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using testsupport::WriteCaptureFile;

TEST(FootageList, ListsTickedWeekdaysOfEveryDriveNewestFirst) {
  testsupport::TempDir driveC, driveD;
  const std::string rootC = driveC.Path() + "Vistrelon/Capture/";
  const std::string rootD = driveD.Path() + "Vistrelon/Capture/";
  const std::time_t t0 = 1700000000;
  WriteCaptureFile(rootC + "1_MON/cap101-a.avi", "Entrance", t0);
  WriteCaptureFile(rootC + "3_WED/cap101-a.avi", "Entrance", t0 + 60);  // same name, another day
  WriteCaptureFile(rootD + "3_WED/cap102-b.avi", "Yard", t0 + 120);
  WriteCaptureFile(rootC + "7_SUN/cap103-a.avi", "Garage", t0 + 180);  // Sunday left unticked
  std::ofstream(rootC + "1_MON/empty.avi").close();
  std::ofstream(rootC + "1_MON/notes.avi") << "not a capture file";
  std::ofstream(rootC + "1_MON/cap101-a.txt") << "other extension";

  std::vector<FootageFile> files;
  std::int64_t total = 0;
  std::string error;
  // Seven ticks, Monday first; an unticked day gives an empty name, so index 1, Tuesday, is "".
  const auto days = WeekdayFolders({true, false, true, false, false, false, false});
  EXPECT_EQ(days[0], "1_MON");
  EXPECT_EQ(days[1], "");
  // Sunday is unticked, empty.avi and notes.avi are not capture files and the .txt has another
  // extension, leaving three: Yard at t0+120, Wednesday's Entrance at t0+60 and Monday's at t0.
  ASSERT_TRUE(GetListOfAVIFiles(days, {rootC, rootD}, files, total, error)) << error;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].description, "Yard");
  EXPECT_EQ(files[0].folder, rootD + "3_WED");
  EXPECT_EQ(files[1].fileName, "cap101-a.avi");
  EXPECT_EQ(files[1].folder, rootC + "3_WED");
  EXPECT_EQ(files[2].folder, rootC + "1_MON");
  EXPECT_EQ(files[0].date, FormatFileDate(std::chrono::system_clock::from_time_t(t0 + 120)));
  // FormatFileDate gives a 19-character text here.
  EXPECT_EQ(files[0].date.size(), 19u);
  EXPECT_EQ(total, files[0].size + files[1].size + files[2].size);

  // An empty tick list marks no day, and the earlier three entries are gone, so the call replaces
  // the list rather than adding to it.
  ASSERT_TRUE(GetListOfAVIFiles(WeekdayFolders({}), {rootC, rootD}, files, total, error));
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(FootageSummary(files.size(), total), "0 - 0 Kb");
  // 5678999 bytes give 5,678 Kb: divided by 1000 and rounded down, with commas between the
  // thousands.
  EXPECT_EQ(FootageSummary(1234, 5678999), "1,234 - 5,678 Kb");
}

TEST(FootageList, TheFileACaptureIsWritingIsLeftOut) {
  testsupport::TempDir drive;
  const std::string root = drive.Path() + "Vistrelon/Capture/";
  std::filesystem::create_directories(root + "2_TUE");
  Image picture;
  picture.Allocate(32, 24);
  AVIFileRef avi;
  AVIStreamRef stream;
  bool compressed = false;
  std::string error;
  ASSERT_TRUE(AVI_FileCreateStream(root + "2_TUE/cap104-a.avi", picture, avi, stream, compressed,
                                   error, "Busy", "", 0, 1, 1));
  std::int32_t index = 0, bytes = 0;
  ASSERT_TRUE(AVI_AddFrame(avi, stream, picture, index, bytes, error));
  // The flush puts a frame on disk, so the file is left out for being open, not for being empty.
  ASSERT_TRUE(AVI_Flush(avi, error));
  std::vector<FootageFile> files;
  std::int64_t total = 0;
  ASSERT_TRUE(GetListOfAVIFiles(WeekdayFolders({false, true}), {root}, files, total, error));
  EXPECT_TRUE(files.empty());
  ASSERT_TRUE(AVI_Release(avi, stream, error));
  ASSERT_TRUE(GetListOfAVIFiles(WeekdayFolders({false, true}), {root}, files, total, error));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].description, "Busy");
}

}  // namespace
}  // namespace vistrelon
