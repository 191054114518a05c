/*
 * Builds the capture drive list from a mount table. Each line is split into device, mount point,
 * type and options and unescaped. It is tested first for holding the home folder, then for being a
 * local, writable folder on a non-removable device. The home's file system becomes "C" and is
 * listed first; the other usable mounts follow in table order, one per device. CaptureDrives
 * supplies the live table and the real checks, and CaptureDriveFor maps a setting back onto the
 * list.
 */
#include "services/CaptureDrives.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "services/AppPaths.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// File systems that live on a local disk. Network file systems (nfs, cifs, sshfs ...) and
// memory or pseudo file systems (tmpfs, proc, overlay ...) are not among them.
const std::set<std::string> kLocalTypes = {
    "ext2",     "ext3",   "ext4", "xfs",   "btrfs", "f2fs",  "jfs",     "reiserfs", "zfs",
    "bcachefs", "nilfs2", "vfat", "exfat", "ntfs",  "ntfs3", "fuseblk", "hfsplus"};

// Mount table fields escape blanks and backslashes as \ooo.
std::string Unescape(const std::string& field) {
  // A backslash followed by three octal digits, the first at most 3 so the value fits a byte,
  // becomes that byte: "\040" gives 4*8+0 = 32, a blank; anything else, including a short escape
  // at the end, is copied unchanged.
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' && octal(i + 1) &&
        octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool ReadOnly(const std::string& options) {
  // Options are split on commas, and only an exact "ro" makes the mount read-only.
  std::istringstream in(options);
  std::string option;
  while (std::getline(in, option, ','))
    if (option == "ro") return true;
  return false;
}

// Whether folder lies in the file system mounted at mountPoint, judged by the path.
bool Contains(const std::string& mountPoint, const std::string& folder) {
  // The root holds every path; otherwise both sides get a trailing slash, so "/home/" is no prefix
  // of "/homework/".
  if (mountPoint == "/") return true;
  const std::string m = SetTrailingBackslash(true, mountPoint);
  return SetTrailingBackslash(true, folder).rfind(m, 0) == 0;
}

std::string NormalMountPoint(const std::string& path) {
  // Strips the trailing slash except on the root, so "/mnt/data/" and "/mnt/data" compare equal.
  return path == "/" ? path : SetTrailingBackslash(false, path);
}

bool DeviceIsRemovable(const std::string& device) {
  // Only /dev paths count. Links such as /dev/disk/by-uuid names are resolved to the real node and
  // then to its sysfs entry. A path through a USB bus is removable; otherwise the removable flag
  // of the entry or its parent (the whole disk of a partition) decides, and an unreadable flag
  // means not removable.
  if (device.rfind("/dev/", 0) != 0) return false;
  std::error_code ec;
  const auto real = std::filesystem::canonical(device, ec);
  if (ec) return false;
  const auto sys = std::filesystem::canonical("/sys/class/block/" + real.filename().string(), ec);
  if (ec) return false;
  if (sys.string().find("/usb") != std::string::npos) return true;
  for (const auto& dir : {sys, sys.parent_path()}) {
    std::ifstream in(dir / "removable");
    int flag = 0;
    if (in >> flag) return flag != 0;
  }
  return false;
}

}  // namespace

std::vector<CaptureDrive> ParseCaptureDrives(const std::string& mountsText,
                                             const std::string& homeFolder,
                                             const MountChecks& checks) {
  struct Mount {
    std::string device, point;
  };
  std::vector<Mount> usable;
  std::string homeDevice;
  std::string homeMount;
  std::istringstream lines(mountsText);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, point, type, options;
    // Lines with fewer than four fields are skipped.
    if (!(fields >> device >> point >> type >> options)) continue;
    device = Unescape(device);
    point = NormalMountPoint(Unescape(point));
    // The home belongs to the file system mounted at the longest mount point that holds it,
    // whatever its kind.
    if (Contains(point, homeFolder) && point.size() >= homeMount.size()) {
      homeMount = point;
      homeDevice = device;
    }
    // Tested after the home check, so the home may lie on a file system of any type.
    if (!kLocalTypes.count(type) || ReadOnly(options)) continue;
    if (checks.isFolder && !checks.isFolder(point)) continue;
    if (checks.removable && checks.removable(device)) continue;
    usable.push_back(Mount{device, point});
  }
  // With no mount holding the home, "C" stands at "/".
  std::vector<CaptureDrive> drives{CaptureDrive{"C", homeMount.empty() ? "/" : homeMount}};
  // Seeded with the home's device, so the home file system is not listed a second time; a device
  // mounted at several points is listed at its first usable one.
  std::set<std::string> seen{homeDevice};
  for (const Mount& m : usable) {
    if (!seen.insert(m.device).second) continue;
    drives.push_back(CaptureDrive{m.point, m.point});
  }
  return drives;
}

std::vector<CaptureDrive> CaptureDrives() {
  // An unreadable table gives empty text and a list of only "C" at "/".
  std::ifstream in("/proc/self/mounts");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MountChecks checks;
  checks.removable = &DeviceIsRemovable;
  checks.isFolder = [](const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
  };
  std::error_code ec;
  // The canonical home lets a symlinked home match its mount point; on error the plain path is
  // used.
  auto home = std::filesystem::canonical(UserHomeFolder(), ec);
  return ParseCaptureDrives(text, ec ? UserHomeFolder() : home.string(), checks);
}

std::string CaptureDriveFor(const std::string& setting, const std::vector<CaptureDrive>& drives) {
  const std::string named = Trim(setting);
  // A blank setting or "C" gives "C"; otherwise "/mnt/data/" is normalised to "/mnt/data" and
  // matched against the listed mount points.
  if (named == "C" || named.empty()) return "C";
  const std::string wanted = NormalMountPoint(named);
  for (const CaptureDrive& d : drives)
    if (d.id != "C" && d.id == wanted) return d.id;
  return "C";
}

}  // namespace vistrelon
