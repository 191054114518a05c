// The video stream of an AVI file being written: the stream's frame size, its compressor when
// one was found, and the conversion of pictures into samples. A stream may instead take frames
// that were compressed elsewhere (a camera's own H.264, H.265 or JPEG frames) and store them as
// they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/avi/AviFile.h"
#include "engine/base/Image.h"
#include "engine/codec/Compressor.h"
#include "engine/picture/PictureScaler.h"

namespace vistrelon {

class AviStream {
 public:
  // compressor may be null: frames are then stored as uncompressed 24-bit rows, bottom-up.
  AviStream(std::shared_ptr<AviFile> file, int width, int height,
            std::unique_ptr<Compressor> compressor);
  // A stream of frames compressed elsewhere with the given four-character code.
  AviStream(std::shared_ptr<AviFile> file, int width, int height, std::uint32_t encodedFourCC);

  bool Compressed() const { return compressor_ != nullptr || encodedFourCC_ != 0; }
  // The code of the frames a stream of frames compressed elsewhere takes; 0 for pictures.
  std::uint32_t EncodedFourCC() const { return encodedFourCC_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::shared_ptr<AviFile>& File() const { return file_; }

  // Writes the picture as frame number position, scaled to the stream's size when it has
  // another. Returns the bytes of the sample. Raises AviError.
  std::uint32_t Write(std::int64_t position, const Image& picture);
  // Stores a frame compressed elsewhere, byte for byte, as frame number position with its own
  // key-frame flag. Only for streams of such frames. Returns the bytes of the sample. Raises
  // AviError.
  std::uint32_t WriteEncoded(std::int64_t position, const std::uint8_t* data, std::size_t size,
                             bool keyFrame);

 private:
  std::shared_ptr<AviFile> file_;
  int width_;
  int height_;
  std::unique_ptr<Compressor> compressor_;
  std::uint32_t encodedFourCC_ = 0;
  PictureScaler scaler_;
  std::vector<std::uint8_t> sample_;
};

// True when the picture's memory holds what its size promises; anything else cannot be read.
bool IsReadablePicture(const Image& picture);

}  // namespace vistrelon
