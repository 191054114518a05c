/*
 * Checks the capture helpers: the weekday folder of a local date, the capture root under HOME or a
 * mount point, moving a weekday folder to today's, how MakeCapFilename chooses between an "-a" and
 * a "-b" file, which mounts count as capture drives, and how stored setting texts become numbers.
 * HomeAt points HOME at a temporary folder for one test, so roots built from "C" land there. Touch
 * sets a file's modification time so that the older of two files can be chosen on purpose.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "services/CaptureDrives.h"
#include "services/CaptureFolders.h"
#include "services/CaptureSettings.h"
#include "support/TestSupport.h"

using namespace vistrelon;

namespace {

using testsupport::LocalDate;

// Points HOME at a folder for the life of the object.
class HomeAt {
 public:
  // The old HOME is remembered only when one is set; otherwise old_ stays empty and the destructor
  // sets HOME to the empty string.
  explicit HomeAt(const std::string& folder) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", folder.c_str(), 1);
  }
  ~HomeAt() { ::setenv("HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

// The stream sits in its own block so the file is closed before its times are set, and no later
// write moves the modification time again.
void Touch(const std::string& file, std::time_t mtime) {
  { std::ofstream(file) << "x"; }
  // The first entry is the access time and the second the modification time, both whole seconds.
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

}  // namespace

TEST(CaptureFolders, WeekdayFolderFollowsTheLocalCalendarMondayFirst) {
  // 4 March 2024 was a Monday.
  const char* expected[] = {"1_MON/", "2_TUE/", "3_WED/", "4_THU/", "5_FRI/", "6_SAT/", "7_SUN/"};
  // LocalDate(2024, 3, 4 + i) runs from the 4th to the 10th, Monday to Sunday.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(WeekdayFolder(LocalDate(2024, 3, 4 + i)), expected[i]);
  // Just before and after midnight.
  EXPECT_EQ(WeekdayFolder(LocalDate(2024, 3, 10, 23) + std::chrono::minutes(59)), "7_SUN/");
  EXPECT_EQ(WeekdayFolder(LocalDate(2024, 3, 11, 0)), "1_MON/");
}

// "C" stands for the home folder, so the root is HOME plus "Vistrelon/Capture/". A mount point
// gets the same suffix, and a trailing slash is not doubled.
TEST(CaptureFolders, CaptureRootOfHomeAndOfMountPoints) {
  testsupport::TempDir home;
  HomeAt at(home.Path());
  EXPECT_EQ(CaptureRoot("C"), home.Path() + "Vistrelon/Capture/");
  EXPECT_EQ(CaptureRoot("/mnt/data"), "/mnt/data/Vistrelon/Capture/");
  EXPECT_EQ(CaptureRoot("/mnt/data/"), "/mnt/data/Vistrelon/Capture/");
  EXPECT_EQ(CaptureRoot("/"), "/Vistrelon/Capture/");
}

TEST(CaptureFolders, RotationMovesToTodaysWeekdayFolderUnderTheSameRoot) {
  const DateTime tuesday = LocalDate(2024, 3, 5);
  // Only the last weekday component is replaced: Monday's folder on a Tuesday becomes 2_TUE under
  // the same root, and today's folder comes back unchanged.
  EXPECT_EQ(RotationFolder("/srv/Vistrelon/Capture/1_MON/", tuesday),
            "/srv/Vistrelon/Capture/2_TUE/");
  EXPECT_EQ(RotationFolder("/srv/Vistrelon/Capture/2_TUE/", tuesday),
            "/srv/Vistrelon/Capture/2_TUE/");
  // A folder outside the weekday layout stays.
  EXPECT_EQ(RotationFolder("/srv/recordings/", tuesday), "/srv/recordings/");
}

// Names are folder + prefix + "-a" or "-b" + extension. The "-a" name is used when neither file
// exists, and "-b" when only "-a" exists. When both exist, the one with the older modification
// time is deleted and its name returned.
TEST(MakeCapFilename, PicksFreeNameThenTheOlderOne) {
  testsupport::TempDir dir;
  const std::string folder = dir.Path() + "Vistrelon/Capture/2_TUE/";
  const std::string a = folder + "cap100-a.avi", b = folder + "cap100-b.avi";
  std::string file, error;

  // The folder is created with its parents; in an empty folder "-a".
  ASSERT_TRUE(MakeCapFilename(folder, "cap100", file, error, ".avi")) << error;
  EXPECT_EQ(file, a);
  Touch(a, 1000);
  ASSERT_TRUE(MakeCapFilename(folder, "cap100", file, error, ".avi"));
  EXPECT_EQ(file, b);

  // The times are seconds since the epoch. The chosen name must be gone after the call, and the
  // kept one must still be there.
  struct Case {
    std::time_t aTime, bTime;
    std::string chosen, kept;
  } cases[] = {
      {1000, 2000, a, b},  // "-a" older: replaced
      {3000, 2000, b, a},  // "-b" older: replaced
      {5000, 5000, a, b},  // same time: "-a" replaced
  };
  for (const Case& c : cases) {
    // Both files are written again each time, which undoes the deletion made by the previous case.
    Touch(a, c.aTime);
    Touch(b, c.bTime);
    ASSERT_TRUE(MakeCapFilename(folder, "cap100", file, error, ".avi"));
    EXPECT_EQ(file, c.chosen);
    EXPECT_FALSE(std::filesystem::exists(c.chosen)) << "the older file is deleted";
    EXPECT_TRUE(std::filesystem::exists(c.kept));
  }
}

TEST(MakeCapFilename, AFolderOfTheSameNameCountsAsAFile) {
  testsupport::TempDir dir;
  // A directory named cap100-a.avi makes "-a" taken, so the free "-b" is returned.
  std::filesystem::create_directories(dir.Path() + "cap100-a.avi");
  std::string file, error;
  ASSERT_TRUE(MakeCapFilename(dir.Path(), "cap100", file, error, ".avi"));
  EXPECT_EQ(file, dir.Path() + "cap100-b.avi");
}

TEST(MakeCapFilename, FolderThatCannotBeCreated) {
  testsupport::TempDir dir;
  // A file where a folder of the path should be: no permission trick, so root fails too.
  { std::ofstream(dir.Path() + "Vistrelon") << "in the way"; }
  const std::string folder = dir.Path() + "Vistrelon/Capture/3_WED/";
  // The file is set to "?" beforehand to show that a failure empties it. The error holds the
  // folder, then CRLF, then the system message.
  std::string file = "?", error;
  EXPECT_FALSE(MakeCapFilename(folder, "cap100", file, error, ".avi"));
  EXPECT_EQ(file, "");
  EXPECT_EQ(error, "MakeCapFilename exception: " + folder + "\r\nNot a directory");
}

TEST(CaptureDrives, LocalFixedWritableFileSystemsWithHomeAsC) {
  // The text follows the /proc/mounts layout of device, mount point, type and options. Only "/",
  // /mnt/archive, the blank decoded from \040, and the mount holding the home folder (listed first
  // as "C") are kept. Left out are proc, tmpfs, nfs4, fuse.sshfs, overlay, the "ro" mount, the
  // removable device, the second mount of /dev/sda1, and /etc/hosts.
  const std::string mounts =
      "proc /proc proc rw,relatime 0 0\n"
      "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n"
      "/dev/nvme0n1p3 /home xfs rw 0 0\n"
      "/dev/sda1 /mnt/archive ext4 rw 0 0\n"
      "/dev/sda1 /srv/bound ext4 rw 0 0\n"  // the same file system again (a bind mount)
      "/dev/sdb1 /media/stick vfat rw 0 0\n"
      "server:/export /mnt/nfs nfs4 rw 0 0\n"
      "user@host:/x /mnt/ssh fuse.sshfs rw 0 0\n"
      "/dev/sdc1 /mnt/readonly ext4 ro 0 0\n"
      "/dev/nvme0n1p4 /mnt/with\\040blank btrfs rw 0 0\n"
      "/dev/nvme0n1p2 /etc/hosts ext4 rw 0 0\n"
      "overlay /var/lib/docker/x overlay rw 0 0\n";
  MountChecks checks;
  // The checks come from the test rather than the machine: only /dev/sdb1 counts as removable, and
  // only /etc/hosts is not a folder.
  checks.removable = [](const std::string& device) { return device == "/dev/sdb1"; };
  checks.isFolder = [](const std::string& path) { return path != "/etc/hosts"; };
  const auto drives = ParseCaptureDrives(mounts, "/home/anna", checks);
  std::vector<std::string> ids;
  for (const auto& d : drives) ids.push_back(d.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"C", "/", "/mnt/archive", "/mnt/with blank"}));
  EXPECT_EQ(drives[0].mountPoint, "/home");

  // Blanks and a trailing slash are trimmed before matching an id. Anything else falls back to
  // "C": lower-case "c", the empty string, a dropped mount, and /home, which is C's mount point
  // but not its id.
  EXPECT_EQ(CaptureDriveFor("C", drives), "C");
  EXPECT_EQ(CaptureDriveFor("/mnt/archive", drives), "/mnt/archive");
  EXPECT_EQ(CaptureDriveFor(" /mnt/archive/ ", drives), "/mnt/archive");
  for (const std::string fallsBack : {"D", "c", "", "/media/stick", "/mnt/nfs", "/home", "/mnt"})
    EXPECT_EQ(CaptureDriveFor(fallsBack, drives), "C") << fallsBack;
}

TEST(CaptureDrives, ThisMachineHasAtLeastC) {
  // This reads the mounts of the machine running the test, so only that "C" comes first is
  // asserted.
  const auto drives = CaptureDrives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0].id, "C");
}

TEST(ReadCaptureSettings, DefaultsGiveTheViewersCapture) {
  testsupport::TempDir home;
  HomeAt at(home.Path());
  // With no stored texts on a Tuesday, the folder is the home root plus 2_TUE. The rest are the
  // defaults: 8 frames per 1 second, 100000000 bytes, and 1800000 ms.
  const auto rec = ReadCaptureSettings({}, "cap100", LocalDate(2024, 3, 5), {{"C", "/"}});
  EXPECT_EQ(rec.folder, home.Path() + "Vistrelon/Capture/2_TUE/");
  EXPECT_EQ(rec.captureName, "cap100");
  EXPECT_EQ(rec.codec, "MP42");
  EXPECT_EQ(rec.quality, 5000);
  EXPECT_EQ(rec.framesPerSecond, 8);
  EXPECT_EQ(rec.secondsDivisor, 1);
  EXPECT_FALSE(rec.capOneCycle);
  EXPECT_EQ(rec.maxFileSize, 100000000);
  EXPECT_EQ(rec.maxDuration, 1800000);
}

// A rate is read as "frames/divisor": "12/5" and "15/30" are kept, while "7/2" gives 8/1. A size
// is in megabytes, so "50" gives 50000000 and " 75 " gives 75000000. A duration is in minutes, so
// "1" gives 60000 and " 5" gives 300000. The codec "copy", in any case and with blanks, becomes
// "copy", and every other codec shown becomes MP42.
TEST(ReadCaptureSettings, StoredTextsAndTheirFallBacks) {
  struct Case {
    std::string rate, oneCycle, size, duration;
    int frames, divisor;
    bool cycle;
    int maxSize, maxDuration;
    // Rows that leave out the last two fields store "MP42" and expect "MP42".
    std::string codec = "MP42", codecAfter = "MP42";
  } cases[] = {
      {"8 / 1", "0", "100", "30", 8, 1, false, 100000000, 1800000},
      {"7/2", "1", "2000", "45", 8, 1, true, 2000000000, 1800000, "copy", "copy"},
      {"1 / 60", "1 ", "20", "0", 1, 60, false, 2000000000, 1800000, " COPY ", "copy"},
      {"15/30", "yes", "50", "1", 15, 30, false, 50000000, 60000, "mp42", "MP42"},
      {"15", "0", " 75 ", "word", 8, 15, false, 75000000, 1800000, "MJPG", "MP42"},
      {"abc/xyz", "0", "", "120", 8, 1, false, 2000000000, 720000, "", "MP42"},  // 2 characters
      {"12/5", "0", "2001", " 5", 12, 5, false, 2000000000, 300000, "none", "MP42"},
      // Multiplied without wrapping around: 5000 MB is beyond the largest size.
      {"3/3", "0", "5000", "10", 3, 3, false, 2000000000, 600000},
      {"-8/-1", "0", "-100", "-1", 8, 1, false, 2000000000, 1800000},
  };
  for (const Case& c : cases) {
    CaptureSettingsTexts texts;
    texts.framesPerSecond = c.rate;
    texts.capOneCycle = c.oneCycle;
    texts.maxFileSize = c.size;
    texts.maxDuration = c.duration;
    texts.codec = c.codec;
    // Every case uses 6 March 2024, a Wednesday, with only "C" at "/" as a drive.
    const auto rec = ReadCaptureSettings(texts, "cap101", LocalDate(2024, 3, 6), {{"C", "/"}});
    EXPECT_EQ(rec.codec, c.codecAfter) << c.codec;
    EXPECT_EQ(rec.framesPerSecond, c.frames) << c.rate;
    EXPECT_EQ(rec.secondsDivisor, c.divisor) << c.rate;
    EXPECT_EQ(rec.capOneCycle, c.cycle) << c.oneCycle;
    EXPECT_EQ(rec.maxFileSize, c.maxSize) << c.size;
    EXPECT_EQ(rec.maxDuration, c.maxDuration) << c.duration;
  }
}

TEST(ReadCaptureSettings, DriveThatIsNoCaptureDriveFallsBackToHome) {
  testsupport::TempDir home;
  HomeAt at(home.Path());
  const std::vector<CaptureDrive> drives = {{"C", "/home"}, {"/mnt/archive", "/mnt/archive"}};
  CaptureSettingsTexts texts;
  texts.captureDrive = "/mnt/archive";
  // /mnt/archive is one of the given drives, so its own root plus 6_SAT (9 March 2024) is used.
  // "D" matches none, so the folder falls back on the home root.
  EXPECT_EQ(ReadCaptureSettings(texts, "cap100", LocalDate(2024, 3, 9), drives).folder,
            "/mnt/archive/Vistrelon/Capture/6_SAT/");
  texts.captureDrive = "D";
  EXPECT_EQ(ReadCaptureSettings(texts, "cap100", LocalDate(2024, 3, 9), drives).folder,
            home.Path() + "Vistrelon/Capture/6_SAT/");
}
