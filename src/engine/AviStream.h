// The video stream of an AVI file being written: the stream's frame size, its compressor when
// one was found, and the conversion of pictures into samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AviFile.h"
#include "engine/Compressor.h"
#include "engine/Image.h"
#include "engine/PictureScaler.h"

namespace vistrelon {

class AviStream {
 public:
  // compressor may be null: frames are then stored as uncompressed 24-bit rows, bottom-up.
  AviStream(std::shared_ptr<AviFile> file, int width, int height,
            std::unique_ptr<Compressor> compressor);

  bool Compressed() const { return compressor_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::shared_ptr<AviFile>& File() const { return file_; }

  // Writes the picture as frame number position, scaled to the stream's size when it has
  // another. Returns the bytes of the sample. Raises AviError.
  std::uint32_t Write(std::int64_t position, const Image& picture);

 private:
  std::shared_ptr<AviFile> file_;
  int width_;
  int height_;
  std::unique_ptr<Compressor> compressor_;
  PictureScaler scaler_;
  std::vector<std::uint8_t> sample_;
};

// True when the picture's memory holds what its size promises; anything else cannot be read.
bool IsReadablePicture(const Image& picture);

}  // namespace vistrelon
