#include "engine/picture/FrameConverter.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "engine/base/FfmpegHandles.h"
#include "engine/picture/NearestScale.h"
#include "engine/picture/PlaneHalving.h"

namespace vistrelon {

namespace {

// Pixel formats of JPEG's full range have a plain twin that libswscale prefers.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      fullRange = true;
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      fullRange = true;
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      fullRange = true;
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      fullRange = true;
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      fullRange = true;
      return AV_PIX_FMT_YUV411P;
    default:
      return format;
  }
}

class AvFrameFullPicture : public FullPictureMaker {
 public:
  explicit AvFrameFullPicture(const AVFrame& frame) : frame_(av_frame_clone(&frame)) {
    if (!frame_) throw std::bad_alloc();
  }
  bool Make(Image& picture) const override {
    FrameConverter converter;
    return converter.Convert(*frame_, frame_->width, frame_->height, PixelFormat::kBgr24, picture);
  }

 private:
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
};

}  // namespace

struct FrameConverter::State {
  // Rebuilt when any of its inputs changes: source size and format, target size and format,
  // range and colour space.
  std::unique_ptr<SwsContext, SwsDeleter> sws;
  int key[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> halves[2][3];  // planes halved once and twice, and so on in turn
  Image whole;  // the frame converted at its own size, before nearest scaling
  NearestScale nearest;
};

FrameConverter::FrameConverter() : state_(std::make_unique<State>()) {}
FrameConverter::~FrameConverter() = default;

bool FrameConverter::Convert(const AVFrame& f, int tw, int th, PixelFormat target, Image& picture) {
  State& s = *state_;
  if (f.width <= 0 || f.height <= 0) return false;
  tw = std::clamp(tw, 1, f.width);
  th = std::clamp(th, 1, f.height);
  bool fullRange = f.color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(f.format), fullRange);
  const int space = f.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
  // A picture drawn at half its size or less: planes halved by 2 x 2 averages while that stays
  // at or above the wished size, the rest by the scaler.
  const std::uint8_t* planes[4] = {f.data[0], f.data[1], f.data[2], f.data[3]};
  int lines[4] = {f.linesize[0], f.linesize[1], f.linesize[2], f.linesize[3]};
  int w = f.width, h = f.height;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  const bool halvable = d && d->nb_components == 3 && (d->flags & AV_PIX_FMT_FLAG_PLANAR) &&
                        !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->comp[0].depth == 8 &&
                        d->comp[0].plane == 0 && d->comp[1].plane == 1 && d->comp[2].plane == 2;
  for (int level = 0; halvable && w / 2 >= tw && h / 2 >= th && w % (2 << d->log2_chroma_w) == 0 &&
                      h % (2 << d->log2_chroma_h) == 0;
       ++level) {
    for (int plane = 0; plane < 3; ++plane) {
      const int pw = plane == 0 ? w : w >> d->log2_chroma_w;
      const int ph = plane == 0 ? h : h >> d->log2_chroma_h;
      const int stride = (pw / 2 + 31) & ~31;
      std::vector<std::uint8_t>& half = s.halves[level % 2][plane];
      // Room behind the last row for the scaler's wide reads.
      half.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(ph / 2) + 64);
      HalvePlane(planes[plane], lines[plane], pw, ph, half.data(), stride);
      planes[plane] = half.data();
      lines[plane] = stride;
    }
    w /= 2;
    h /= 2;
  }
  // Reduced by less than half (a maximised tile): libswscale's scaling filters over the whole
  // frame would cost four times its plain conversion; converted at full size and brought to the
  // drawn size by nearest pixels, as JPEG pictures are, it costs less than half as much. Halved
  // planes are small enough for the filters.
  if (target == PixelFormat::kBgrx32 && (tw != w || th != h) && w == f.width && h == f.height) {
    if (!Convert(planes, lines, w, h, format, fullRange, space, w, h, target, s.whole))
      return false;
    s.nearest.Scale(s.whole, picture, tw, th);
    return true;
  }
  return Convert(planes, lines, w, h, format, fullRange, space, tw, th, target, picture);
}

bool FrameConverter::Convert(const std::uint8_t* const planes[4], const int lines[4], int w, int h,
                             int format, bool fullRange, int space, int tw, int th,
                             PixelFormat target, Image& picture) {
  State& s = *state_;
  // Yuv to 32-bit: libswscale fills the fourth byte with 255, as the picture format wants.
  const AVPixelFormat out = target == PixelFormat::kBgrx32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  const int key[8] = {w, h, format, tw, th, fullRange ? 1 : 0, space, out};
  if (!s.sws || !std::equal(key, key + 8, s.key)) {
    s.sws.reset(sws_getContext(w, h, static_cast<AVPixelFormat>(format), tw, th, out,
                               tw == w && th == h ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr,
                               nullptr));
    if (!s.sws) return false;
    sws_setColorspaceDetails(s.sws.get(), sws_getCoefficients(space), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    std::copy(key, key + 8, s.key);
  }
  picture.Allocate(tw, th, target);
  std::uint8_t* dst[1] = {picture.pixels.data()};
  const int dstStride[1] = {picture.stride};
  sws_scale(s.sws.get(), planes, lines, 0, h, dst, dstStride);
  return true;
}

std::shared_ptr<const FullPictureMaker> KeepFullPicture(const AVFrame& frame) {
  return std::make_shared<AvFrameFullPicture>(frame);
}

}  // namespace vistrelon
