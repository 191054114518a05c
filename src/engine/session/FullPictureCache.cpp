/*
 * Keeps, from each frame, what can rebuild the camera's full-size picture while the tile shows a
 * smaller one. Get builds that picture at most once per shown serial. A kept FullPictureMaker is
 * tried first, then the kept JPEG decoded again. When neither is kept or building fails, the shown
 * picture is converted to 24-bit rows and scaled up.
 */
#include "engine/session/FullPictureCache.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vistrelon {

namespace {

void ToBgr24(const Image& from, Image& to) {
  to.Allocate(from.width, from.height, PixelFormat::kBgr24);
  for (int y = 0; y < from.height; ++y) {
    const std::uint8_t* s = from.Row(y);
    std::uint8_t* d = to.Row(y);
    // Takes the first three bytes of each four-byte source pixel and drops the fourth.
    for (int x = 0; x < from.width; ++x, s += 4, d += 3) std::memcpy(d, s, 3);
  }
}

}  // namespace

FullPictureCache::FullPictureCache(std::uint64_t maxPicturePixels) : decoder_(maxPicturePixels) {}

void FullPictureCache::Keep(const EncodedFrame& frame, const Image& shown, int cameraWidth,
                            int cameraHeight) {
  lastJpeg_.clear();
  lastFull_.reset();
  // Nothing is kept for a picture shown at full size. A frame's maker wins over its JPEG bytes,
  // and a frame with neither keeps nothing.
  if (shown.width < cameraWidth || shown.height < cameraHeight) {
    if (frame.fullPicture)
      lastFull_ = frame.fullPicture;
    else if (frame.codec == "MJPG")
      lastJpeg_.assign(frame.data, frame.data + frame.size);
  }
}

void FullPictureCache::Clear() {
  lastJpeg_.clear();
  lastFull_.reset();
  picture_.Clear();
  serial_ = 0;
}

const Image& FullPictureCache::Get(const Image& shown, int cameraWidth, int cameraHeight,
                                   std::uint64_t serial, const std::function<void(Image&)>& stamp) {
  if (shown.Empty()) return shown;
  const bool reduced = shown.width < cameraWidth || shown.height < cameraHeight;
  // A full-size 24-bit shown picture is returned as it is, with no copy and no stamp.
  if (!reduced && shown.format == PixelFormat::kBgr24) return shown;
  // Clear zeroes serial_ and empties picture_, so a cleared cache never answers from here.
  if (serial_ == serial && !picture_.Empty()) return picture_;
  bool made = false;
  if (reduced && lastFull_) {
    made = lastFull_->Make(picture_);
  } else if (reduced && !lastJpeg_.empty()) {
    // A wanted size of 0×0 decodes at the JPEG's full size.
    decoder_.SetWantedSize(0, 0);
    decoder_.SetPixelFormat(PixelFormat::kBgr24);
    std::string ignored;
    made = decoder_.Decode(lastJpeg_.data(), lastJpeg_.size(), picture_, ignored);
  }
  // The owner's stamp goes on the new picture as on a shown one.
  if (made && stamp) stamp(picture_);
  if (!made) {
    // What is shown, with its stamp, in 24-bit rows at the camera's size.
    Image bgr;
    const Image* source = &shown;
    if (shown.format != PixelFormat::kBgr24) {
      ToBgr24(shown, bgr);
      source = &bgr;
    }
    try {
      // The target is never smaller than the source, so a larger source is not shrunk.
      const Image& fitted = scaler_.Fit(*source, std::max(cameraWidth, source->width),
                                        std::max(cameraHeight, source->height));
      // When Fit hands back bgr unchanged, it is moved rather than copied.
      if (&fitted == &bgr)
        picture_ = std::move(bgr);
      else
        picture_ = fitted;
    } catch (const std::exception&) {
      // A failing scaler still leaves the unscaled 24-bit picture.
      if (source == &bgr)
        picture_ = std::move(bgr);
      else
        picture_ = *source;
    }
  }
  // The serial is recorded on the fallback path too, so the same shown picture is not rebuilt
  // again.
  serial_ = serial;
  return picture_;
}

}  // namespace vistrelon
