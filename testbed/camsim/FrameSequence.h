// A loop of pictures encoded beforehand, served instead of rendering and encoding each frame:
// a simulated camera then costs little more than copying bytes, so many HD cameras fit on one
// machine beside the program under test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace camsim {

class FrameSequence {
 public:
  // From a file of JPEGs one after another (what ffmpeg's "mjpeg" format and
  // vistrelon-camsim make-frames write), or from a folder's ".jpg" files in name order.
  // Failure: false and the reason.
  bool Load(const std::string& path, std::string& errorText);

  std::size_t Size() const { return frames_.size(); }
  // Frame number `frame` of the endless loop.
  std::shared_ptr<const std::string> At(std::uint64_t frame) const {
    return frames_[frame % frames_.size()];
  }

 private:
  std::vector<std::shared_ptr<const std::string>> frames_;
};

}  // namespace camsim
