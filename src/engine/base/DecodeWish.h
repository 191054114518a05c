// What the owner of a camera's pictures wants decoded, and what a picture decoded now should be.
#pragma once

#include <atomic>

#include "engine/base/Image.h"

namespace vistrelon {

// What the owner wants decoded. The reader thread reads it before each decode; the owner writes
// it at any time without locking.
struct DecodeWish {
  // The smallest size the picture is drawn at; 0 means full size.
  std::atomic<int> width{0};
  std::atomic<int> height{0};
  // Something needs the picture at full size (a capture that re-encodes it).
  std::atomic<bool> fullSize{false};
  // Nothing needs a decoded picture at all (only a capture of the camera's own frames).
  std::atomic<bool> noPicture{false};
  // Motion detection wants each frame's grey picture (GreyPicture.h), also without pictures.
  std::atomic<bool> grey{false};
};

// What a picture decoded now should be, read once from the wish. A capture that re-encodes it
// (or no wish at all) wants full size in the 24-bit rows its writer takes; a picture only shown
// is wanted at the size it is drawn at, 32-bit, so that the window thread draws it with a copy.
struct WantedPicture {
  int width = 0;  // 0 x 0: the picture's own size
  int height = 0;
  PixelFormat format = PixelFormat::kBgr24;

  // Whether a picture of that size is brought to the wanted size: only ever made smaller (a
  // picture below the drawn size keeps its own and the painter enlarges it).
  bool ReducedFrom(int pictureWidth, int pictureHeight) const {
    return width > 0 && height > 0 && width <= pictureWidth && height <= pictureHeight &&
           (width != pictureWidth || height != pictureHeight);
  }
};
inline WantedPicture Wanted(const DecodeWish* wish) {
  WantedPicture wanted;
  if (!wish || wish->fullSize.load(std::memory_order_relaxed)) return wanted;
  wanted.format = PixelFormat::kBgrx32;
  wanted.width = wish->width.load(std::memory_order_relaxed);
  wanted.height = wish->height.load(std::memory_order_relaxed);
  if (wanted.width <= 0 || wanted.height <= 0) wanted.width = wanted.height = 0;
  return wanted;
}

}  // namespace vistrelon
