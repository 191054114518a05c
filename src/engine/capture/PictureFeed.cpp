/*
 * Writes pictures through a FileRotation: Open creates the file the rotation named last, shaped
 * after a picture; Write appends to its stream; Rotate closes it and opens the next.
 */
#include "engine/capture/PictureFeed.h"

#include <utility>

namespace vistrelon {

PictureFeed::PictureFeed(FileRotation& rotation, Format format)
    : rotation_(rotation), format_(std::move(format)) {}

bool PictureFeed::Open(const Image& picture) {
  bool compressed = false;
  rotation_.Open([&](const std::string& file, AVIFileRef& aviFile, AVIStreamRef& aviStream,
                     std::string& errorText) {
    return AVI_FileCreateStream(file, picture, aviFile, aviStream, compressed, errorText,
                                format_.streamName, format_.codec, format_.quality,
                                format_.framesPerSecond, format_.secondsDivisor);
  });
  // This runs only when the rotation's Open did not throw, so Fits always compares against a file
  // that was created.
  width_ = picture.width;
  height_ = picture.height;
  return compressed;
}

bool PictureFeed::Fits(const Image& picture) const {
  return picture.Empty() || (picture.width == width_ && picture.height == height_);
}

bool PictureFeed::Write(const Image& picture, std::string& errorText) {
  return AVI_AddFrame(rotation_.Stream(), picture, rotation_.FrameIndex(),
                      rotation_.LastFrameBytes(), errorText);
}

void PictureFeed::Rotate(DateTime now, const Image& picture) {
  // Close must come before Next: Close reports the file under the name held now, and Next replaces
  // that name.
  rotation_.Close();
  rotation_.Next(now);
  Open(picture);
}

}  // namespace vistrelon
