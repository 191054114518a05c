// What a capture's files are called: the first one, and the one a rotation moves to. The file
// rotation asks its policy; the tile's policy is the weekday "-a"/"-b" pair
// (WeekdayPairRotation).
#pragma once

#include <string>

#include "services/Utilities.h"

namespace vistrelon {

class RotationPolicy {
 public:
  virtual ~RotationPolicy() = default;
  // The first file of a capture, its folder made. Throws with the failing step's text.
  virtual std::string FirstFile() = 0;
  // The file a rotation at now moves to, its folder made. Throws likewise.
  virtual std::string NextFile(DateTime now) = 0;
  // The folder of the file named last.
  virtual const std::string& Folder() const = 0;
};

}  // namespace vistrelon
