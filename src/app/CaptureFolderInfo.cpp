/*
 * Reads the stored capture drive choice to find the capture root, then measures the free space of
 * the file system holding it by climbing to the nearest folder that exists. It formats that byte
 * count in decimal units for the translated capture folder line. CaptureFolderLine ties these
 * together and leaves out the free-space part when the measure fails.
 */
#include "app/CaptureFolderInfo.h"

#include <filesystem>
#include <system_error>

#include "services/AppSettings.h"
#include "services/CaptureDrives.h"
#include "services/CaptureFolders.h"
#include "services/Language.h"

namespace vistrelon {

std::string ChosenCaptureRoot() {
  return CaptureRoot(CaptureDriveFor(ReadSetting(setting::kCaptureDriveSpec), CaptureDrives()));
}

std::int64_t FreeBytesAt(const std::string& folder) {
  std::filesystem::path path(folder);
  std::error_code ec;
  // Climbs to parents until one exists; an error from exists counts as not existing, and a path
  // that is its own parent (the root) ends the climb.
  while (!path.empty() && !std::filesystem::exists(path, ec)) {
    const auto parent = path.parent_path();
    if (parent == path) break;
    path = parent;
  }
  const auto space = std::filesystem::space(path.empty() ? "/" : path, ec);
  if (ec) return -1;
  return static_cast<std::int64_t>(space.available);
}

QString ByteCountText(std::int64_t bytes) {
  const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes < 0 ? 0 : bytes);
  int unit = 0;
  // Steps of 1000, capped at TB: 1234567 becomes 1.234567 in MB and is shown with one decimal as
  // "1.2 MB", while 12345678 becomes "12 MB".
  while (value >= 1000.0 && unit < 4) {
    value /= 1000.0;
    ++unit;
  }
  return unit == 0 ? QString("%1 B").arg(bytes)
                   : QString("%1 %2").arg(value, 0, 'f', value < 10 ? 1 : 0).arg(units[unit]);
}

QString CaptureFolderLine() {
  const std::string root = ChosenCaptureRoot();
  QString line = QString::fromStdString(FillIn(Translate("CAPTURE_FOLDER"), root));
  const std::int64_t free = FreeBytesAt(root);
  if (free >= 0)
    line +=
        " (" +
        QString::fromStdString(FillIn(Translate("FREE_SPACE"), ByteCountText(free).toStdString())) +
        ")";
  return line;
}

}  // namespace vistrelon
