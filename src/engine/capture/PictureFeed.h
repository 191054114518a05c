// The feed of a capture that writes pictures: at each frame tick the shown picture, encoded by
// the capture's codec (a Compressor) or stored uncompressed, into the file rotation's open
// file; each file is shaped after the picture it starts with. A picture of another size (the
// camera was reconfigured) would be squeezed into that shape: it starts the next file instead.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Image.h"
#include "engine/capture/FileRotation.h"

namespace vistrelon {

class PictureFeed {
 public:
  struct Format {
    std::string streamName;
    std::string codec;
    std::int32_t quality = 0;
    std::int32_t framesPerSecond = 8;
    std::int32_t secondsDivisor = 1;
  };

  PictureFeed(FileRotation& rotation, Format format);

  // Opens the rotation's file named last, shaped after the picture; true when the codec
  // compresses. Throws with the failing step's text.
  bool Open(const Image& picture);
  // Whether the picture has the open file's size (no picture to write fits any file).
  bool Fits(const Image& picture) const;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Appends the picture to the open file. False with the text when it could not.
  bool Write(const Image& picture, std::string& errorText);
  // At a limit: completes the file and opens the next one at now. Throws.
  void Rotate(DateTime now, const Image& picture);

 private:
  FileRotation& rotation_;
  Format format_;
  int width_ = 0;  // the open file's picture size
  int height_ = 0;
};

}  // namespace vistrelon
