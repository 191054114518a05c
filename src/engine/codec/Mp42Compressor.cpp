#include "engine/codec/Mp42Compressor.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "engine/base/AviError.h"
#include "engine/base/FfmpegHandles.h"

namespace vistrelon {

struct Mp42Compressor::State {
  std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
  // The encoder keeps a reference to the last pictures it was given; a few frames in turn
  // let each conversion go into one it has let go, without a copy.
  std::unique_ptr<AVFrame, FrameDeleter> frames[3];
  int next = 0;
  std::unique_ptr<AVPacket, PacketDeleter> packet;
  SwsContext* sws = nullptr;  // owned; sws_getCachedContext replaces it in place
  std::int64_t pts = 0;
  int lambda = 0;
  ~State() { SwsDeleter{}(sws); }
};

// AVI quality runs from 0 (smallest files) to 10000 (best pictures). The encoder works at a
// fixed quantiser instead; halving the quantiser roughly doubles the size of a frame, so the
// quantiser halves with every quarter of the quality range:
//   quantiser = 2 * 2^((10000 - quality) / 2500), rounded, kept within 2..31
// 10000 -> 2, 7500 -> 4, 5000 (the capture default) -> 8, 2500 -> 16, 0 -> 31.
// A value outside 0..10000 (-1 asks for "the compressor's default") counts as 5000.
int Mp42Compressor::QuantiserForQuality(int quality) {
  if (quality < 0 || quality > 10000) quality = 5000;
  const double q = 2.0 * std::pow(2.0, (10000.0 - quality) / 2500.0);
  const int rounded = static_cast<int>(std::lround(q));
  return rounded < 2 ? 2 : (rounded > 31 ? 31 : rounded);
}

Mp42Compressor::Mp42Compressor(const CompressorSettings& s) : state_(std::make_unique<State>()) {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MSMPEG4V2);
  if (!encoder) throw AviError(AVIERR_NOCOMPRESSOR);
  if (s.width <= 0 || s.height <= 0) throw AviError(AVIERR_BADFORMAT);
  state_->codec.reset(avcodec_alloc_context3(encoder));
  state_->packet.reset(av_packet_alloc());
  if (!state_->codec || !state_->packet) throw AviError(AVIERR_MEMORY);
  AVCodecContext* c = state_->codec.get();
  c->width = s.width;
  c->height = s.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{s.scale > 0 ? s.scale : 1, s.rate > 0 ? s.rate : 1};
  c->framerate = AVRational{c->time_base.den, c->time_base.num};
  c->gop_size = s.keyFrameEvery > 0 ? s.keyFrameEvery : 1;
  c->max_b_frames = 0;
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_QSCALE;
  state_->lambda = FF_QP2LAMBDA * QuantiserForQuality(s.quality);
  c->global_quality = state_->lambda;
  const int opened = avcodec_open2(c, encoder, nullptr);
  if (opened < 0) throw AviError(AVIERR_NOCOMPRESSOR, AvErrorText(opened));
  for (auto& frame : state_->frames) {
    frame.reset(av_frame_alloc());
    if (!frame) throw AviError(AVIERR_MEMORY);
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw AviError(AVIERR_MEMORY);
  }
}

Mp42Compressor::~Mp42Compressor() = default;

void Mp42Compressor::Compress(const Image& picture, std::vector<std::uint8_t>& out,
                              bool& keyFrame) {
  AVCodecContext* c = state_->codec.get();
  AVFrame* f = nullptr;
  for (int i = 0; i < 3 && !f; ++i) {
    AVFrame* candidate = state_->frames[(state_->next + i) % 3].get();
    if (av_frame_is_writable(candidate)) {
      f = candidate;
      state_->next = (state_->next + i + 1) % 3;
    }
  }
  if (!f) {
    f = state_->frames[state_->next].get();
    state_->next = (state_->next + 1) % 3;
    if (av_frame_make_writable(f) < 0) throw AviError(AVIERR_MEMORY);
  }
  out.clear();
  keyFrame = false;
  state_->sws =
      sws_getCachedContext(state_->sws, picture.width, picture.height, AV_PIX_FMT_BGR24, c->width,
                           c->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!state_->sws) throw AviError(AVIERR_MEMORY);
  const std::uint8_t* src[1] = {picture.pixels.data()};
  const int srcStride[1] = {picture.stride};
  sws_scale(state_->sws, src, srcStride, 0, picture.height, f->data, f->linesize);
  f->pts = state_->pts++;
  f->quality = state_->lambda;
  f->pict_type = AV_PICTURE_TYPE_NONE;
  int r = avcodec_send_frame(c, f);
  if (r < 0) throw AviError(AVIERR_INTERNAL, AvErrorText(r));
  AVPacket* p = state_->packet.get();
  r = avcodec_receive_packet(c, p);
  if (r == AVERROR(EAGAIN)) return;  // no sample for this frame: written as an empty one
  if (r < 0) throw AviError(AVIERR_INTERNAL, AvErrorText(r));
  out.assign(p->data, p->data + p->size);
  keyFrame = (p->flags & AV_PKT_FLAG_KEY) != 0;
  av_packet_unref(p);
}

}  // namespace vistrelon
