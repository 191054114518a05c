/*
 * Checks how capture footage is found across drives: WeekdayFolders turns ticked weekdays into
 * folder names, GetListOfAVIFiles walks those folders under every root and returns the capture
 * files newest first with their total size, and FootageSummary formats the count and size. Files a
 * writer still holds open, entries that are not regular files, and files that are not capture
 * files stay out of the list. Listing and stream-name reads run on a separate thread with a
 * timeout, so an entry that blocks a reader fails the test instead of hanging it.
 */
#include "engine/capture/FootageList.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "engine/avi/AviFileInfo.h"
#include "engine/avi/AviFunctions.h"
#include "support/CaptureFiles.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using testsupport::WriteCaptureFile;

TEST(FootageList, ListsTickedWeekdaysOfEveryDriveNewestFirst) {
  testsupport::TempDir driveC, driveD;
  const std::string rootC = driveC.Path() + "Vistrelon/Capture/";
  const std::string rootD = driveD.Path() + "Vistrelon/Capture/";
  // The files are written 60, 120 and 180 seconds apart, which fixes the newest-first order
  // checked below across both drives: Yard, then Wednesday's cap101, then Monday's.
  const std::time_t t0 = 1700000000;
  WriteCaptureFile(rootC + "1_MON/cap101-a.avi", "Entrance", t0);
  WriteCaptureFile(rootC + "3_WED/cap101-a.avi", "Entrance", t0 + 60);  // same name, another day
  WriteCaptureFile(rootD + "3_WED/cap102-b.avi", "Yard", t0 + 120);
  WriteCaptureFile(rootC + "7_SUN/cap103-a.avi", "Garage", t0 + 180);  // Sunday left unticked
  // An empty .avi, an .avi holding plain text and a capture name with another extension must all
  // stay out; the count of three below checks that.
  std::ofstream(rootC + "1_MON/empty.avi").close();
  std::ofstream(rootC + "1_MON/notes.avi") << "not a capture file";
  std::ofstream(rootC + "1_MON/cap101-a.txt") << "other extension";

  std::vector<FootageFile> files;
  std::int64_t total = 0;
  std::string error;
  // Seven flags, Monday first; an unticked day gives an empty name in its place rather than
  // dropping out, so each index still matches its weekday.
  const auto days = WeekdayFolders({true, false, true, false, false, false, false});
  EXPECT_EQ(days[0], "1_MON");
  EXPECT_EQ(days[1], "");
  ASSERT_TRUE(GetListOfAVIFiles(days, {rootC, rootD}, files, total, error)) << error;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].description, "Yard");
  EXPECT_EQ(files[0].folder, rootD + "3_WED");
  EXPECT_EQ(files[1].fileName, "cap101-a.avi");
  EXPECT_EQ(files[1].folder, rootC + "3_WED");
  EXPECT_EQ(files[2].folder, rootC + "1_MON");
  EXPECT_EQ(files[0].date, FormatFileDate(std::chrono::system_clock::from_time_t(t0 + 120)));
  EXPECT_EQ(files[0].date.size(), 19u);
  EXPECT_EQ(total, files[0].size + files[1].size + files[2].size);

  ASSERT_TRUE(GetListOfAVIFiles(WeekdayFolders({}), {rootC, rootD}, files, total, error));
  EXPECT_TRUE(files.empty());
  // The count gets thousands separators and the bytes are shown as whole thousands, cut off rather
  // than rounded: 5678999 bytes gives 5,678 Kb.
  EXPECT_EQ(FootageSummary(files.size(), total), "0 - 0 Kb");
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
  ASSERT_TRUE(AVI_AddFrame(stream, picture, index, bytes, error));
  // After the flush the file on disk already holds a frame, yet it is left out while its stream is
  // open, and listed with its stream name only once released.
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

// Things a capture folder can hold besides capture files, each named like one.
struct OddEntry {
  const char* name;
  std::function<void(const std::string& path)> make;
};

// Built once and shared by both tests below; each entry's make creates it at the given path: a
// dangling link, a directory, a FIFO, and a link to /dev/zero, which never ends.
const std::vector<OddEntry>& OddEntries() {
  static const std::vector<OddEntry> entries = {
      {"dangling.avi",
       [](const std::string& p) { std::filesystem::create_symlink(p + ".gone", p); }},
      {"folder.avi", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"fifo.avi", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"zero.avi", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
  };
  return entries;
}

TEST(FootageList, EntriesThatAreNotRegularFilesAreSkippedAndTheRestListed) {
  testsupport::TempDir drive;
  const std::string root = drive.Path() + "Vistrelon/Capture/";
  const std::string day = root + "4_THU/";
  WriteCaptureFile(day + "cap101-a.avi", "Porch", 1700000000);
  // A link to a capture file kept elsewhere is a regular file to whoever reads it.
  WriteCaptureFile(drive.Path() + "elsewhere/cap102-a.avi", "Shed", 1700000060);
  std::filesystem::create_symlink(drive.Path() + "elsewhere/cap102-a.avi", day + "cap102-a.avi");
  for (const auto& e : OddEntries()) e.make(day + e.name);

  std::vector<FootageFile> files;
  std::int64_t total = 0;
  std::string error;
  auto listing = std::async(std::launch::async, [&] {
    return GetListOfAVIFiles(WeekdayFolders({false, false, false, true}), {root}, files, total,
                             error);
  });
  // The future's destructor waits for the task, so a listing stuck opening the FIFO must be freed
  // by opening its write end before the test fails and returns.
  if (listing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ::close(::open((day + "fifo.avi").c_str(), O_WRONLY | O_NONBLOCK));  // let it go
    FAIL() << "listing blocked on an entry";
  }
  ASSERT_TRUE(listing.get()) << error;
  // Only the real file and the link to the capture file kept elsewhere are listed; Shed is 60
  // seconds newer, so it comes first.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].description, "Shed");
  EXPECT_EQ(files[1].description, "Porch");
  EXPECT_EQ(total, files[0].size + files[1].size);
}

TEST(GetAVIFileStreamName, FailsAtOnceForWhatIsNotARegularFile) {
  testsupport::TempDir dir;
  for (const auto& e : OddEntries()) {
    const std::string path = dir.Path() + e.name;
    e.make(path);
    auto reading = std::async(std::launch::async, [path] {
      std::string name = "old", error;
      const bool ok = GetAVIFileStreamName(path, name, error);
      return std::make_tuple(ok, name, error);
    });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // let it go
      ADD_FAILURE() << e.name << ": blocked";
      continue;
    }
    const auto [ok, name, error] = reading.get();
    EXPECT_FALSE(ok) << e.name;
    EXPECT_EQ(name, "") << e.name;
    // rfind at position 0 checks that the error starts with the prefix, the path and a blank line;
    // the name must be cleared from "old" as well.
    EXPECT_EQ(error.rfind("GetAVIFileStreamName exception: " + path + "\r\n\r\n", 0), 0u)
        << e.name << ": " << error;
  }
}

}  // namespace
}  // namespace vistrelon
