/*
 * Turns a stream's frames into samples of its AviFile. A picture goes through the compressor when
 * there is one. Otherwise it is fitted to the stream's size and handed over as bottom-up rows,
 * without copying. A frame compressed elsewhere passes through as a single piece. Every path ends
 * in WriteSample.
 */
#include "engine/avi/AviStream.h"

#include <sys/uio.h>

#include "engine/base/AviError.h"

namespace vistrelon {

// The stride check alone is not enough: a picture 2 rows high with stride 32 needs 64 bytes, so a
// shorter buffer is refused before any row is read.
bool IsReadablePicture(const Image& picture) {
  return !picture.Empty() && picture.stride >= Image::StrideFor(picture.width) &&
         picture.pixels.size() >=
             static_cast<std::size_t>(picture.stride) * static_cast<std::size_t>(picture.height);
}

AviStream::AviStream(std::shared_ptr<AviFile> file, int width, int height,
                     std::unique_ptr<Compressor> compressor)
    : file_(std::move(file)), width_(width), height_(height), compressor_(std::move(compressor)) {}

AviStream::AviStream(std::shared_ptr<AviFile> file, int width, int height,
                     std::uint32_t encodedFourCC)
    : file_(std::move(file)), width_(width), height_(height), encodedFourCC_(encodedFourCC) {}

std::uint32_t AviStream::WriteEncoded(std::int64_t position, const std::uint8_t* data,
                                      std::size_t size, bool keyFrame) {
  // A null pointer passes only with size 0, where no byte is read from it.
  if (!file_ || !file_->IsOpen() || encodedFourCC_ == 0 || (!data && size > 0))
    throw AviError(AVIERR_BADPARAM);
  iovec piece{const_cast<std::uint8_t*>(data), size};
  return file_->WriteSample(position, &piece, 1, keyFrame);
}

std::uint32_t AviStream::Write(std::int64_t position, const Image& picture) {
  // A picture has no place among a camera's own frames.
  if (!file_ || !file_->IsOpen() || encodedFourCC_ != 0) throw AviError(AVIERR_BADPARAM);
  if (compressor_) {
    bool key = false;
    // The compressor decides the key-frame flag; uncompressed rows below are always written as key
    // frames.
    compressor_->Compress(picture, sample_, key);
    iovec piece{sample_.data(), sample_.size()};
    return file_->WriteSample(position, &piece, 1, key);
  }
  // Uncompressed frames are the picture's rows, last row first, each padded to 4 bytes; the
  // rows go to the file straight from the picture.
  const Image& image = scaler_.Fit(picture, width_, height_);
  const std::size_t rowBytes = static_cast<std::size_t>(Image::StrideFor(width_));
  // Piece y is row height_-1-y, so for height 3 the pieces are rows 2, 1, 0.
  std::vector<iovec> rows(static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y)
    rows[static_cast<std::size_t>(y)] =
        iovec{const_cast<std::uint8_t*>(image.Row(height_ - 1 - y)), rowBytes};
  return file_->WriteSample(position, rows.data(), static_cast<int>(rows.size()), true);
}

}  // namespace vistrelon
