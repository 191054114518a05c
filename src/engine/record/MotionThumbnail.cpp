/*
 * Names, recognizes and writes the JPEG thumbnails of motion events. A new name comes from the
 * shared free-time naming under the view's Events folder for the event's local date.
 * IsThumbnailPath accepts only that exact layout, and WriteThumbnail shrinks a picture and saves
 * it at such a path.
 */
#include "engine/record/MotionThumbnail.h"

#include <algorithm>
#include <stdexcept>

#include "engine/codec/JpegCodec.h"
#include "engine/picture/PictureScaler.h"
#include "engine/record/SegmentFiles.h"
#include "services/Utilities.h"
#include "services/WallClock.h"

namespace vistrelon {

namespace {

constexpr const char* kEventsFolder = "Events";

// False when the span runs past the text, so callers may test positions in a short name without
// checking its length first.
bool Digits(const std::string& text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool NewThumbnailPath(const std::string& root, const std::string& viewKey, std::int64_t startUtcMs,
                      std::string& path, std::string& errorText) {
  path.clear();
  errorText.clear();
  try {
    // The key is checked before it becomes a path component, so it cannot add folders to the path.
    if (!IsViewKey(viewKey)) throw std::runtime_error("\"" + viewKey + "\" is no view key");
    path = FreeTimeName(RecordingsFolder(root) + viewKey + "/" + kEventsFolder + "/" +
                            LocalTimeText(startUtcMs, "%Y-%m-%d") + "/",
                        startUtcMs, ".jpg");
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("ThumbnailPath exception: ") + e.what();
    return false;
  }
}

bool IsThumbnailPath(const std::string& root, const std::string& path) {
  const std::string folder = RecordingsFolder(root);
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // <key>/Events/<YYYY-MM-DD>/<HH-MM-SS>[-N].jpg
  const std::string rest = path.substr(folder.size());
  const auto a = rest.find('/');
  if (a == std::string::npos || !IsViewKey(rest.substr(0, a))) return false;
  const std::string events = std::string(kEventsFolder) + "/";
  if (rest.compare(a + 1, events.size(), events) != 0) return false;
  const std::string dated = rest.substr(a + 1 + events.size());
  // 23 is the shortest tail: a 10-character date, its slash and a 12-character name such as
  // "12-30-05.jpg".
  if (dated.size() < 10 + 1 + 12 || !Digits(dated, 0, 4) || dated[4] != '-' ||
      !Digits(dated, 5, 2) || dated[7] != '-' || !Digits(dated, 8, 2) || dated[10] != '/')
    return false;
  const std::string name = dated.substr(11);
  if (name.find('/') != std::string::npos || name.size() < 12 ||
      name.compare(name.size() - 4, 4, ".jpg") != 0)
    return false;
  if (!Digits(name, 0, 2) || name[2] != '-' || !Digits(name, 3, 2) || name[5] != '-' ||
      !Digits(name, 6, 2))
    return false;
  // Either the plain name or a "-N" suffix of digits before ".jpg": for "12-30-05-2.jpg" (14
  // characters) the one digit at index 9 is checked.
  return name.size() == 12 ||
         (name[8] == '-' && name.size() > 13 && Digits(name, 9, name.size() - 13));
}

bool WriteThumbnail(const Image& picture, const std::string& path, std::string& errorText) {
  errorText.clear();
  try {
    if (picture.Empty()) throw std::runtime_error("there is no picture");
    // A picture narrower than the thumbnail keeps its width. The height keeps the shape and is
    // computed in 64 bits: 1920 by 1080 gives 320 by 1080*320/1920 = 180, and the floor of 1
    // covers very wide pictures.
    const int width = std::min(picture.width, kThumbnailWidth);
    const int height = std::max(
        1, static_cast<int>(static_cast<std::int64_t>(picture.height) * width / picture.width));
    Image bgr;
    const Image* source = &picture;
    // Any other format is read as four bytes a pixel, and the first three of each go into a BGR
    // copy that becomes the scaler's source.
    if (picture.format != PixelFormat::kBgr24) {
      // The scaler keeps three bytes a pixel: the fourth goes first.
      bgr.Allocate(picture.width, picture.height);
      for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
          std::copy_n(picture.Row(y) + 4 * x, 3, bgr.Row(y) + 3 * x);
      source = &bgr;
    }
    PictureScaler scaler;
    const Image& small = scaler.Fit(*source, width, height);
    std::string inner;
    // The save's own error text becomes the reason after the "WriteThumbnail exception: " prefix.
    if (!SaveSnapshot(small, path, inner)) throw std::runtime_error(inner);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("WriteThumbnail exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
