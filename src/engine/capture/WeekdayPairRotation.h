// The tile's rotation: two files per camera, name + "-a" and "-b", in the weekday folder of
// the day of the rotation, the older one replaced (MakeCapFilename, RotationFolder).
#pragma once

#include <string>

#include "engine/capture/RotationPolicy.h"

namespace vistrelon {

class WeekdayPairRotation : public RotationPolicy {
 public:
  // folder: where the first file goes (with "/" at its end); name: the file name before
  // "-a"/"-b".
  WeekdayPairRotation(std::string folder, std::string name);
  std::string FirstFile() override;
  std::string NextFile(DateTime now) override;
  const std::string& Folder() const override { return folder_; }

 private:
  std::string MakeName() const;

  std::string folder_;
  std::string name_;
};

}  // namespace vistrelon
