// JPEG decoding into an Image and encoding of snapshots, over libjpeg-turbo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Image.h"

namespace vistrelon {

// Pictures larger than this (width × height as the JPEG declares it) are refused unless the
// decoder is told otherwise: 5120 × 3840 (19.7 megapixels, above the largest common camera
// sensors).
inline constexpr std::uint64_t kDefaultMaxPicturePixels = 5120ull * 3840ull;

// The DCT scale (numerator over 8: 1, 2, 4 or 8) for a picture of pictureWidth × pictureHeight
// that is drawn at wantWidth × wantHeight: the smallest whose decoded size still covers the
// wanted size in both directions, so nothing is scaled up for showing. The scales between
// (3/8, 5/8 ...) are never chosen: they decode more slowly than the next larger one. A wanted
// size that is not positive in both directions means full size (8).
int ChooseJpegScale(int pictureWidth, int pictureHeight, int wantWidth, int wantHeight);

// Keeps one decompressor for many images: a camera decodes every frame with the same object.
class JpegDecoder {
 public:
  explicit JpegDecoder(std::uint64_t maxPicturePixels = kDefaultMaxPicturePixels);
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // A picture whose declared width × height is above this fails before any memory is taken
  // for it.
  void SetMaxPicturePixels(std::uint64_t pixels) { maxPicturePixels_ = pixels; }
  std::uint64_t MaxPicturePixels() const { return maxPicturePixels_; }
  // The size the picture is drawn at (see ChooseJpegScale); 0 × 0, the default, is full size.
  void SetWantedSize(int width, int height) {
    wantWidth_ = width;
    wantHeight_ = height;
  }
  // The pixel format of decoded pictures; 24-bit BGR unless asked.
  void SetPixelFormat(PixelFormat format) { format_ = format; }
  // The size the last picture declared (before any scaling), 0 × 0 before the first header.
  int SourceWidth() const { return sourceWidth_; }
  int SourceHeight() const { return sourceHeight_; }

  // Best-quality (JDCT_ISLOW) decode at the scale the wanted size allows, into image in the
  // decoder's pixel format. Grey, RGB, CMYK and YCCK pictures all come out as colour. On
  // failure the image may hold partial data and errorText says why.
  bool Decode(const std::uint8_t* data, std::size_t size, Image& image, std::string& errorText);

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint64_t maxPicturePixels_;
  int wantWidth_ = 0;
  int wantHeight_ = 0;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  PixelFormat format_ = PixelFormat::kBgr24;
};

// Baseline JPEG of the image (24- or 32-bit) at the given quality (snapshots use 90).
// The size in a JPEG's frame header, read without decoding (for a camera's JPEG that nothing
// shows). False when the header cannot be found.
bool JpegFrameSize(const std::uint8_t* data, std::size_t size, int& width, int& height);

bool EncodeJpeg(const Image& image, int quality, std::vector<std::uint8_t>& out,
                std::string& errorText);

// Encodes at quality 90 and replaces fileName; failure text "SaveSnapshot exception: ...".
bool SaveSnapshot(const Image& image, const std::string& fileName, std::string& errorText);

}  // namespace vistrelon
