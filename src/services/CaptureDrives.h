// The capture drives: local, non-removable, writable file systems that are not on the
// network. "C" stands for the file system of the user's home and is always first; every
// other drive is named by its mount point.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vistrelon {

struct CaptureDrive {
  std::string id;          // "C" or the mount point
  std::string mountPoint;  // where the file system is mounted
};

struct MountChecks {
  // True for a device on a removable medium or a USB bus.
  std::function<bool(const std::string& device)> removable;
  // True when the path is a folder (bind mounts of single files are no drives).
  std::function<bool(const std::string& path)> isFolder;
};

// The capture drives described by a mount table in the layout of /proc/self/mounts, with
// homeFolder deciding which one is "C". Each file system is listed once, at its first
// mount point.
std::vector<CaptureDrive> ParseCaptureDrives(const std::string& mountsText,
                                             const std::string& homeFolder,
                                             const MountChecks& checks);

// The capture drives of this machine, from /proc/self/mounts and /sys.
std::vector<CaptureDrive> CaptureDrives();

// The drive a "CaptureDriveSpec" setting names: "C", or a listed mount point; anything else
// (a drive that is not mounted, a removable or network one) falls back to "C".
std::string CaptureDriveFor(const std::string& setting, const std::vector<CaptureDrive>& drives);

}  // namespace vistrelon
