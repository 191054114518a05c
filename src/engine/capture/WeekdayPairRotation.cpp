/*
 * Names each file with MakeCapFilename inside folder_; every later name comes after folder_ moves
 * to the RotationFolder of the rotation's moment.
 */
#include "engine/capture/WeekdayPairRotation.h"

#include <stdexcept>
#include <utility>

#include "services/CaptureFolders.h"

namespace vistrelon {

WeekdayPairRotation::WeekdayPairRotation(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

std::string WeekdayPairRotation::MakeName() const {
  std::string file, error;
  if (!MakeCapFilename(folder_, name_, file, error, ".avi")) throw std::runtime_error(error);
  return file;
}

std::string WeekdayPairRotation::FirstFile() {
  return MakeName();
}

std::string WeekdayPairRotation::NextFile(DateTime now) {
  // folder_ changes before the name is made, so Folder() then gives the new file's folder.
  folder_ = RotationFolder(folder_, now);
  return MakeName();
}

}  // namespace vistrelon
