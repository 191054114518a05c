/*
 * Keeps at most one FFmpeg decoder, reopened when the codec or extra data differs from what it was
 * opened with, and holds the newest decoded frame by reference. MJPEG frames skip the decoder and
 * are kept as bytes sized from their frame header. Decode sends one packet and takes every frame
 * that comes out, and Drain flushes the rest and drops the decoder. Encode fits the newest picture
 * to the width, converts it to BGR, scales it and codes it as JPEG at quality 80.
 */
#include "engine/live/PictureCoder.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "engine/codec/FfmpegLog.h"
#include "engine/codec/VideoDecoder.h"

namespace vistrelon {

namespace {

struct ParametersDeleter {
  // Frees the extra data along with the parameters, so the buffer set below needs no owner of its
  // own.
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

std::string AvText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// The width and height of a picture w x h made at most maxWidth wide, both even and at least 2.
void FitWidth(int w, int h, int maxWidth, int& tw, int& th) {
  // For example, 1920x1080 at 960 gives 960x540; 1001x563 gives th = 563 * 960 / 1001 = 539, then
  // 960x538 once both are made even. A picture already narrow enough keeps its size, odd or not.
  tw = maxWidth > 0 ? std::min(w, maxWidth) : w;
  th = tw == w ? h : static_cast<int>(static_cast<long long>(h) * tw / std::max(1, w));
  if (tw != w) {
    tw = std::max(2, tw & ~1);
    th = std::max(2, th & ~1);
  }
}

}  // namespace

PictureCoder::PictureCoder()
    : packet_(av_packet_alloc()), received_(av_frame_alloc()), picture_(av_frame_alloc()) {
  if (!packet_ || !received_ || !picture_) throw std::bad_alloc();
  // A broken frame is said once by this program, not by every line of the decoder.
  InstallFfmpegLog();
}

PictureCoder::~PictureCoder() = default;

void PictureCoder::Reset() {
  // Without a context, the next H.264 or H.265 frame opens a fresh decoder.
  context_.reset();
  codec_.clear();
  extraData_.clear();
  av_frame_unref(picture_.get());
  havePicture_ = false;
  jpegBytes_.clear();
  jpegWidth_ = jpegHeight_ = 0;
}

bool PictureCoder::OpenDecoder(const std::string& codec, const std::string& extraData,
                               std::string& problem) {
  std::unique_ptr<AVCodecParameters, ParametersDeleter> parameters(avcodec_parameters_alloc());
  if (!parameters) throw std::bad_alloc();
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  // Any other codec is opened as HEVC; Decode lets only these two through.
  parameters->codec_id = codec == "H264" ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC;
  if (!extraData.empty()) {
    parameters->extradata =
        static_cast<std::uint8_t*>(av_mallocz(extraData.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata) throw std::bad_alloc();
    std::copy(extraData.begin(), extraData.end(), parameters->extradata);
    parameters->extradata_size = static_cast<int>(extraData.size());
  }
  VideoDecoderOptions options;
  options.maxPixels = static_cast<std::int64_t>(kDefaultMaxPicturePixels);
  VideoDecoder decoder = OpenVideoDecoder(*parameters, options);
  if (!decoder.context) {
    problem = "no " + codec + " decoder could be opened";
    if (decoder.error < 0) problem += ": " + AvText(decoder.error);
    return false;
  }
  context_ = std::move(decoder.context);
  codec_ = codec;
  // Kept only after a successful open, so a failed one is tried again on the next frame.
  extraData_ = extraData;
  return true;
}

bool PictureCoder::Decode(const std::string& codec, const std::uint8_t* data, std::size_t size,
                          std::string& problem, const std::string& extraData) {
  problem.clear();
  if (!data || size == 0) {
    problem = "an empty frame";
    return false;
  }
  if (codec == "MJPG") {
    int w = 0, h = 0;
    if (!JpegFrameSize(data, size, w, h) || w <= 0 || h <= 0) {
      problem = "a JPEG picture without a frame header";
      return false;
    }
    // The decoder is kept; codec_ alone makes HasPicture, Width and Height look at the JPEG
    // fields.
    codec_ = codec;
    jpegBytes_.assign(reinterpret_cast<const char*>(data), size);
    jpegWidth_ = w;
    jpegHeight_ = h;
    return true;
  }
  if (codec != "H264" && codec != "HEVC") {
    problem = "frames of codec " + codec + " cannot be shown";
    return false;
  }
  // A change of codec or extra data, such as a new avcC record, replaces the decoder and whatever
  // it had buffered.
  if ((!context_ || codec != codec_ || extraData != extraData_) &&
      !OpenDecoder(codec, extraData, problem))
    return false;
  // Keeps size plus FFmpeg's padding within the int that av_new_packet takes.
  if (size > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
    problem = "a frame too large";
    return false;
  }
  if (av_new_packet(packet_.get(), static_cast<int>(size)) < 0) throw std::bad_alloc();
  std::copy(data, data + size, packet_->data);
  int error = avcodec_send_packet(context_.get(), packet_.get());
  av_packet_unref(packet_.get());
  if (error < 0 && error != AVERROR(EAGAIN)) {
    problem = "a frame the decoder refused: " + AvText(error);
    return false;
  }
  bool made = false;
  // picture_ keeps only the last frame out, for example the second of two given by one packet.
  while ((error = avcodec_receive_frame(context_.get(), received_.get())) >= 0) {
    av_frame_unref(picture_.get());
    av_frame_move_ref(picture_.get(), received_.get());
    havePicture_ = made = true;
  }
  // EAGAIN and EOF end the loop without a problem, so a frame that only fills the decoder's delay
  // returns false with problem empty.
  if (error != AVERROR(EAGAIN) && error != AVERROR_EOF) {
    problem = "a frame that did not decode: " + AvText(error);
    return false;
  }
  return made;
}

void PictureCoder::Drain() {
  if (!context_ || avcodec_send_packet(context_.get(), nullptr) < 0) return;
  while (avcodec_receive_frame(context_.get(), received_.get()) >= 0) {
    av_frame_unref(picture_.get());
    av_frame_move_ref(picture_.get(), received_.get());
    havePicture_ = true;
  }
  // A drained decoder takes nothing more: the next frame opens a new one.
  context_.reset();
}

bool PictureCoder::HasPicture() const {
  // codec_ decides which picture counts: after an MJPEG frame the decoded frame is ignored, and
  // the other way round.
  return codec_ == "MJPG" ? !jpegBytes_.empty() : havePicture_;
}

int PictureCoder::Width() const {
  return codec_ == "MJPG" ? jpegWidth_ : (havePicture_ ? picture_->width : 0);
}

int PictureCoder::Height() const {
  return codec_ == "MJPG" ? jpegHeight_ : (havePicture_ ? picture_->height : 0);
}

bool PictureCoder::Encode(int maxWidth, std::string& jpeg, int& width, int& height,
                          std::string& problem) {
  problem.clear();
  if (!HasPicture()) {
    problem = "no picture yet";
    return false;
  }
  FitWidth(Width(), Height(), maxWidth, width, height);
  try {
    if (codec_ == "MJPG") {
      // Equal width means FitWidth changed nothing, so the camera's bytes go back without
      // recoding.
      if (width == jpegWidth_) {
        jpeg = jpegBytes_;
        return true;
      }
      jpeg_.SetWantedSize(width, height);
      if (!jpeg_.Decode(reinterpret_cast<const std::uint8_t*>(jpegBytes_.data()), jpegBytes_.size(),
                        image_, problem))
        return false;
    } else if (!converter_.Convert(*picture_, width, height, PixelFormat::kBgr24, image_)) {
      problem = "a picture of a pixel format that cannot be converted";
      return false;
    }
    const Image& fitted = scaler_.Fit(image_, width, height);
    std::vector<std::uint8_t> out;
    if (!EncodeJpeg(fitted, 80, out, problem)) return false;
    jpeg.assign(out.begin(), out.end());
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    problem = e.what();
    return false;
  }
}

}  // namespace vistrelon
