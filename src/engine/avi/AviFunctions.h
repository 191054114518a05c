// Writing capture files: create an AVI file with one video stream shaped after the picture,
// append pictures as frames, make them durable, release the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/avi/AviFile.h"
#include "engine/avi/AviStream.h"
#include "engine/base/AviError.h"
#include "engine/base/Image.h"

namespace vistrelon {

// The open file and its stream; empty means "not open".
using AVIFileRef = std::shared_ptr<AviFile>;
using AVIStreamRef = std::shared_ptr<AviStream>;

// Creates fileName (extension ".avi" in any case; an existing file is never replaced) with
// one video stream of the picture's size at rate/scale frames per second, named streamName
// (cut to 64 characters). A codec whose compressor is found compresses the frames and sets
// compressed; any other codec stores uncompressed frames, without error. On failure the
// objects already opened stay set for AVI_Release.
// Failure text "AVI_FileCreateStream exception: ...".
bool AVI_FileCreateStream(const std::string& fileName, const Image& picture, AVIFileRef& aviFile,
                          AVIStreamRef& aviStream, bool& compressed, std::string& errorText,
                          const std::string& streamName, const std::string& codec, int quality,
                          int rate, int scale);

// Creates fileName like AVI_FileCreateStream, but for frames compressed elsewhere: a camera's
// own H.264 (codec "H264"), H.265 ("HEVC") or JPEG ("MJPG") frames of width x height pixels at
// rate/scale frames per second, stored as they come. Any other codec fails with "Compression is
// not supported ...". Failure text "AVI_FileCreateStream exception: ...".
bool AVI_FileCreateEncodedStream(const std::string& fileName, const std::string& codec, int width,
                                 int height, AVIFileRef& aviFile, AVIStreamRef& aviStream,
                                 std::string& errorText, const std::string& streamName, int rate,
                                 int scale);

// Appends a frame compressed elsewhere, byte for byte, as frame frameIndex with its true
// key-frame flag, and advances frameIndex; bytesWritten is the size of the sample. An empty
// frame is skipped with success. Failure text "AVI_AddEncodedFrame exception: ...".
bool AVI_AddEncodedFrame(const AVIStreamRef& aviStream, const std::uint8_t* data, std::size_t size,
                         bool keyFrame, std::int32_t& frameIndex, std::int32_t& bytesWritten,
                         std::string& errorText);

// Appends the picture as frame frameIndex and advances frameIndex; bytesWritten is the size
// of the sample. A picture that cannot be read (none yet) is skipped with success.
// Failure text "AVI_AddFrame exception: ...".
bool AVI_AddFrame(const AVIStreamRef& aviStream, const Image& picture, std::int32_t& frameIndex,
                  std::int32_t& bytesWritten, std::string& errorText);

// Makes the frames written so far a complete, indexed file on disk (capture does this every
// second). Failure text "AVI_Flush exception: ...".
bool AVI_Flush(const AVIFileRef& aviFile, std::string& errorText);

// Completes the file and lets both objects go; with both empty it does nothing. The objects
// are empty afterwards also when completing failed. Failure text "AVI_Release exception: ...".
bool AVI_Release(AVIFileRef& aviFile, AVIStreamRef& aviStream, std::string& errorText);

}  // namespace vistrelon
