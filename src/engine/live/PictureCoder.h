// A camera's frames made into JPEG pictures for the web page: H.264 (Annex B, or four-byte
// lengths with an avcC record as the decoder's extra data), H.265 (Annex B) decoded in order by
// one decoder it keeps, MJPEG taken a picture at a time. The newest picture is coded on asking,
// at most so wide. Frames are never trusted: a bad one costs itself (and, for a sequence, what
// follows until the decoder recovers), never more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/FfmpegHandles.h"
#include "engine/base/Image.h"
#include "engine/codec/JpegCodec.h"
#include "engine/picture/FrameConverter.h"
#include "engine/picture/PictureScaler.h"

namespace vistrelon {

class PictureCoder {
 public:
  PictureCoder();
  ~PictureCoder();
  PictureCoder(const PictureCoder&) = delete;
  PictureCoder& operator=(const PictureCoder&) = delete;

  // Forgets the sequence and the picture: the next frame should be a key frame.
  void Reset();
  // One frame of codec "H264", "HEVC" or "MJPG"; extraData is the stream's decoder set-up (an
  // avcC record), empty for Annex B. True when it gave a new picture; otherwise problem says
  // why when something was wrong (empty while a decoder only waits for more).
  bool Decode(const std::string& codec, const std::uint8_t* data, std::size_t size,
              std::string& problem, const std::string& extraData = {});
  // No more frames come: the pictures the decoder still holds back are taken (the newest kept).
  void Drain();
  bool HasPicture() const;
  // The newest picture's own size.
  int Width() const;
  int Height() const;
  // The newest picture as JPEG, at most maxWidth wide keeping its shape (0: its own size).
  // An MJPEG picture that fits already is the camera's own bytes.
  bool Encode(int maxWidth, std::string& jpeg, int& width, int& height, std::string& problem);

 private:
  bool OpenDecoder(const std::string& codec, const std::string& extraData, std::string& problem);

  std::string codec_;
  std::string extraData_;
  CodecContextPtr context_;
  PacketPtr packet_;
  FramePtr received_;
  FramePtr picture_;  // the newest decoded frame, by reference
  bool havePicture_ = false;
  std::string jpegBytes_;  // the newest MJPEG frame
  int jpegWidth_ = 0;
  int jpegHeight_ = 0;
  JpegDecoder jpeg_;
  FrameConverter converter_;
  PictureScaler scaler_;
  Image image_;
};

}  // namespace vistrelon
