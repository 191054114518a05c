#include "engine/source/RtspFrameSource.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/base64.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include "engine/base/FfmpegHandles.h"
#include "engine/codec/AnnexB.h"
#include "engine/codec/FfmpegLog.h"
#include "engine/codec/FfmpegMemory.h"
#include "engine/codec/JpegCodec.h"
#include "engine/codec/VideoDecoder.h"
#include "engine/picture/FrameConverter.h"
#include "engine/picture/GreyReducer.h"
#include "engine/source/StreamLimits.h"
#include "net/Url.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kBadUrl = "The constituent parts of the specified URL could not be determined.";

std::string Base64(const std::string& text) {
  std::string out(AV_BASE64_SIZE(text.size()), '\0');
  av_base64_encode(out.data(), static_cast<int>(out.size()),
                   reinterpret_cast<const std::uint8_t*>(text.data()),
                   static_cast<int>(text.size()));
  out.resize(std::strlen(out.c_str()));
  return out;
}

struct RtspUrl {
  std::string user;
  std::string password;
  std::string address;  // for libavformat: credentials encoded again, nothing else changed
};

// Split as every URL of the program; user name and password are then encoded again so that
// every reserved character reaches libavformat escaped. The rules for host and port are this
// source's own.
bool SplitRtspUrl(const std::string& url, RtspUrl& parts) {
  parts = RtspUrl{};
  Url split;
  if (!Url::Split(url, split) || !SameText(split.scheme, "rtsp") || split.host.empty())
    return false;
  // "host:" names no port; "[v6]:" is taken as "[v6]".
  if (!split.bracketed && split.hasPort && split.port.empty()) return false;
  for (char c : split.host)
    if (std::isspace(static_cast<unsigned char>(c)) || c == '%' || c == '\\') return false;
  if (!split.port.empty() && split.PortNumber(0) == 0) return false;
  if (url.find_first_of(" \r\n\t") != std::string::npos) return false;
  parts.user = split.user;
  parts.password = split.password;
  split.scheme = "rtsp";
  split.hasPort = !split.port.empty();
  // A bare "@" carries no login.
  if (split.hasUser && split.user.empty() && !split.hasPassword) split.hasUser = false;
  parts.address = split.Compose();
  return true;
}

std::string SecondsText(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(time.count()) / 1000.0);
  return text;
}

const char* FourCC(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264:
      return "H264";
    case AV_CODEC_ID_HEVC:
      return "HEVC";
    case AV_CODEC_ID_MJPEG:
      return "MJPG";
    default:
      return nullptr;
  }
}

}  // namespace

struct RtspFrameSource::Session {
  std::unique_ptr<AVFormatContext, FormatCloser> format;
  int stream = -1;
  AVRational timeBase{1, 90000};
  const char* codec = nullptr;
  bool annexB = false;  // H.264 or H.265
  bool hevc = false;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder;
  std::unique_ptr<AVPacket, PacketDeleter> packet;
  std::unique_ptr<AVFrame, FrameDeleter> frame;
  std::unique_ptr<AVFrame, FrameDeleter> received;

  // Conversion to the engine's pictures at the wished size.
  FrameConverter converter;
  Image picture;
  // Motion detection's grey picture, from the luma plane.
  GreyReducer greyReducer;
  GreyPicture grey;
  Image greyColour;  // for the rare frame whose first plane is not 8-bit luma

  // Frames are handed over from a key frame on: at the start and after a damaged frame.
  bool waitForKey = true;
  // The decoder has skipped frames (nobody wanted pictures) and must restart at a key frame.
  bool decoderNeedsKey = true;
  // The latest parameter sets, put in front of key frames that come without them so that every
  // key frame can start a file.
  std::vector<std::uint8_t> parameterSets;
  std::unique_ptr<AVPacket, PacketDeleter> keyPacket;

  int width = 0;
  int height = 0;
  int rateNum = 0;
  int rateDen = 0;
  std::int64_t lastPts = AV_NOPTS_VALUE;
  std::vector<std::int64_t> ptsSteps;

  // Reads the picture size from parameter sets while nothing is decoded; a context of its own,
  // so that the decoder's stays as the stream set it.
  ParserPtr parser;
  CodecContextPtr parserContext;
  AVCodecID codecId = AV_CODEC_ID_NONE;

  // The picture size a frame states, without decoding it: from the JPEG's frame header, or from
  // the sequence parameter set by FFmpeg's parser (which takes no picture memory). False when the
  // frame states none.
  bool DeclaredSize(const AVPacket& frame, int& w, int& h) {
    w = h = 0;
    if (!annexB) return JpegFrameSize(frame.data, static_cast<std::size_t>(frame.size), w, h);
    if (!parser) {
      parser.reset(av_parser_init(codecId));
      parserContext.reset(avcodec_alloc_context3(nullptr));
      if (!parser || !parserContext) {
        parser.reset();
        return false;
      }
      parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    std::uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser.get(), parserContext.get(), &out, &outSize, frame.data, frame.size,
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    w = parser->width;
    h = parser->height;
    return w > 0 && h > 0;
  }
};

namespace {

// The grey picture of a decoded frame: its luma plane halved (8-bit YUV and grey formats,
// every camera's), else the frame converted to colour first (RGB or deep formats, rare).
bool MakeGrey(const AVFrame& f, GreyReducer& reducer, FrameConverter& converter, Image& colour,
              GreyPicture& grey) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f.format));
  if (d &&
      !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                    AV_PIX_FMT_FLAG_HWACCEL)) &&
      d->comp[0].plane == 0 && d->comp[0].depth == 8 && d->comp[0].step == 1 &&
      d->comp[0].shift == 0 && d->comp[0].offset == 0 && f.data[0] && f.linesize[0] > 0) {
    reducer.FromLuma(f.data[0], f.linesize[0], f.width, f.height, grey);
    return !grey.Empty();
  }
  if (!converter.Convert(f, f.width, f.height, PixelFormat::kBgr24, colour)) return false;
  reducer.FromImage(colour, grey);
  return !grey.Empty();
}

bool TooLarge(int width, int height, std::uint64_t limit) {
  return width > 0 && height > 0 &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limit;
}

// The multiplication sign, as the limit's message has it.
std::string TooLargeText(int width, int height) {
  return "picture too large: " + std::to_string(width) + "\xC3\x97" + std::to_string(height);
}

}  // namespace

RtspFrameSource::RtspFrameSource(RtspTransport transport, std::chrono::milliseconds connectLimit)
    : transport_(transport), connectLimit_(connectLimit) {}

RtspFrameSource::~RtspFrameSource() = default;

bool RtspFrameSource::Prepare(const std::string& url, const StreamLimits& limits,
                              std::shared_ptr<const DecodeWish> wish, std::string& errorText) {
  try {
    InstallFfmpegLog();
    RtspUrl parts;
    if (!SplitRtspUrl(url, parts)) throw std::runtime_error(kBadUrl);
    url_ = parts.address;
    secrets_.clear();
    if (!parts.password.empty()) {
      secrets_ = {parts.password, PercentEncode(parts.password),
                  Base64(parts.user + ":" + parts.password)};
    }
    silenceLimit_ = limits.silence;
    maxFrameBytes_ = limits.maxFrameBytes;
    maxPicturePixels_ = limits.maxPicturePixels;
    // An RTSP answer declaring a body of gigabytes then fails to allocate and ends the
    // connection, instead of growing the process while the camera sends it.
    CapFfmpegAllocations(maxFrameBytes_, maxPicturePixels_);
    wish_ = std::move(wish);
    prepared_ = true;
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("ConnectToURL exception: ") + e.what();
    return false;
  }
}

void RtspFrameSource::Interrupt() {
  interrupted_.store(true);
}

int RtspFrameSource::OnInterrupt(void* opaque) {
  auto* self = static_cast<RtspFrameSource*>(opaque);
  if (self->interrupted_.load(std::memory_order_relaxed)) return 1;
  if (self->sink_ && self->sink_->StopRequested()) return 1;
  if (Clock::now() >= self->deadline_) {
    self->timedOut_ = true;
    return 1;
  }
  return 0;
}

EndInfo RtspFrameSource::Ended(EndReason reason, int error, const std::string& what) const {
  EndInfo end;
  end.statusCode = status_;
  end.protocol = "RTSP";
  const bool stop = interrupted_.load() || (sink_ && sink_->StopRequested());
  if (stop) {
    end.reason = EndReason::Requested;
  } else if (timedOut_) {
    end.reason = connecting_ ? EndReason::NetworkError : EndReason::Silence;
  } else {
    end.reason = reason;
  }
  end.detail = what;
  if (stop) {
    end.detail = "ended on request";
  } else if (timedOut_) {
    end.detail = connecting_ ? "no answer from the camera within " + SecondsText(connectLimit_)
                             : "no frame from the camera for " + SecondsText(silenceLimit_);
  } else if (error != 0) {
    end.detail += (what.empty() ? "" : ": ") + AvErrorText(error);
  }
  end.detail = MaskFfmpegSecrets(end.detail);
  return end;
}

EndInfo RtspFrameSource::Run(FrameSink& sink) {
  sink_ = &sink;
  timedOut_ = false;
  connecting_ = true;
  status_ = 0;
  FfmpegStatusWatch watch(status_);
  FfmpegLogSecrets secrets(secrets_);
  try {
    if (!prepared_) return Ended(EndReason::Fault, 0, "the source was not prepared");
    Session session;
    EndInfo end = Stream(sink, session);
    // Closing sends the camera a TEARDOWN; an interrupted connection skips it at once.
    session.format.reset();
    sink_ = nullptr;
    return end;
  } catch (const std::exception& e) {
    EndInfo end = Ended(EndReason::Fault, 0, e.what());
    sink_ = nullptr;
    return end;
  }
}

EndInfo RtspFrameSource::Stream(FrameSink& sink, Session& s) {
  if (auto ended = Connect(s)) return *ended;
  if (auto ended = SetUpDecoder(s)) return *ended;
  return Read(sink, s);
}

// RTSP OPTIONS, DESCRIBE, SETUP, PLAY within the connect limit.
std::optional<EndInfo> RtspFrameSource::Connect(Session& s) {
  deadline_ = Clock::now() + connectLimit_;
  if (OnInterrupt(this)) return Ended(EndReason::Requested, 0, "");
  std::unique_ptr<AVFormatContext, FormatFreer> fresh(avformat_alloc_context());
  if (!fresh) throw std::bad_alloc();
  fresh->interrupt_callback.callback = &RtspFrameSource::OnInterrupt;
  fresh->interrupt_callback.opaque = this;
  Dictionary options;
  av_dict_set(&options.entries, "rtsp_transport", transport_ == RtspTransport::Udp ? "udp" : "tcp",
              0);
  // Audio and data streams are not even set up.
  av_dict_set(&options.entries, "allowed_media_types", "video", 0);
  // libavformat takes the context over, and frees it when it fails.
  AVFormatContext* raw = fresh.release();
  const int opened = avformat_open_input(&raw, url_.c_str(), nullptr, &options.entries);
  if (opened < 0) {
    // avformat_open_input has freed the context.
    EndReason reason = EndReason::BadStream;
    switch (opened) {
      case AVERROR_HTTP_UNAUTHORIZED:
        if (status_ == 0) status_ = 401;
        reason = EndReason::AuthFailed;
        break;
      case AVERROR_HTTP_FORBIDDEN:
        if (status_ == 0) status_ = 403;
        reason = EndReason::AuthFailed;
        break;
      case AVERROR_HTTP_NOT_FOUND:
        if (status_ == 0) status_ = 404;
        reason = EndReason::HttpStatus;
        break;
      case AVERROR_HTTP_BAD_REQUEST:
        if (status_ == 0) status_ = 400;
        reason = EndReason::HttpStatus;
        break;
      case AVERROR_HTTP_OTHER_4XX:
      case AVERROR_HTTP_SERVER_ERROR:
        reason = EndReason::HttpStatus;
        break;
      case AVERROR_EOF:
        reason = EndReason::NetworkError;
        break;
      default:
        // Errors of the system (refused, reset, unreachable) are the network's; libavformat's
        // own codes mean the answer made no sense.
        if (opened > -0x1000) reason = EndReason::NetworkError;
        break;
    }
    if (status_ == 401 || status_ == 403) reason = EndReason::AuthFailed;
    return Ended(reason, opened, "no RTSP session");
  }
  s.format.reset(raw);
  return std::nullopt;
}

// The camera's video stream chosen and its decoder opened.
std::optional<EndInfo> RtspFrameSource::SetUpDecoder(Session& s) {
  AVFormatContext* raw = s.format.get();
  s.stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s.stream < 0) return Ended(EndReason::BadStream, 0, "the camera offers no video");
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (static_cast<int>(i) != s.stream) raw->streams[i]->discard = AVDISCARD_ALL;
  const AVStream* st = raw->streams[s.stream];
  s.timeBase = st->time_base;
  s.codec = FourCC(st->codecpar->codec_id);
  if (!s.codec)
    return Ended(EndReason::BadStream, 0,
                 std::string("the camera's video codec ") +
                     avcodec_get_name(st->codecpar->codec_id) + " is not supported");
  s.annexB = st->codecpar->codec_id != AV_CODEC_ID_MJPEG;
  s.hevc = st->codecpar->codec_id == AV_CODEC_ID_HEVC;
  s.codecId = st->codecpar->codec_id;
  if (s.annexB && st->codecpar->extradata &&
      IsAnnexB(st->codecpar->extradata, static_cast<std::size_t>(st->codecpar->extradata_size)))
    s.parameterSets = ParameterSetUnits(
        st->codecpar->extradata, static_cast<std::size_t>(st->codecpar->extradata_size), s.hevc);
  s.width = st->codecpar->width;
  s.height = st->codecpar->height;
  if (TooLarge(s.width, s.height, maxPicturePixels_))
    return Ended(EndReason::FrameLimit, 0, TooLargeText(s.width, s.height));

  VideoDecoderOptions decoderOptions;
  // One thread per camera: with many cameras the cores are shared out by the cameras, and a
  // frame-threaded decoder would hold pictures back by a frame per thread.
  decoderOptions.threadCount = 1;
  // The decoder's own check, for a size that reaches it past the check of each frame below.
  decoderOptions.maxPixels = static_cast<std::int64_t>(maxPicturePixels_);
  VideoDecoder decoder = OpenVideoDecoder(*st->codecpar, decoderOptions);
  switch (decoder.failure) {
    case VideoDecoder::Failure::None:
      break;
    case VideoDecoder::Failure::NoDecoder:
      return Ended(EndReason::BadStream, 0, "no decoder for the camera's video");
    case VideoDecoder::Failure::Parameters:
      return Ended(EndReason::BadStream, 0, "the camera's video parameters are not usable");
    case VideoDecoder::Failure::Open:
      return Ended(EndReason::BadStream, 0, "the decoder does not accept the camera's video");
  }
  s.decoder = std::move(decoder.context);
  s.packet.reset(av_packet_alloc());
  s.keyPacket.reset(av_packet_alloc());
  s.frame.reset(av_frame_alloc());
  s.received.reset(av_frame_alloc());
  if (!s.packet || !s.keyPacket || !s.frame || !s.received) throw std::bad_alloc();
  return std::nullopt;
}

// A frame at least every silence limit, until the camera, the network or the owner ends it.
EndInfo RtspFrameSource::Read(FrameSink& sink, Session& s) {
  AVFormatContext* raw = s.format.get();
  connecting_ = false;
  deadline_ = Clock::now() + silenceLimit_;
  for (;;) {
    if (OnInterrupt(this)) return Ended(EndReason::Requested, 0, "");
    const int read = av_read_frame(raw, s.packet.get());
    if (read < 0) {
      if (read == AVERROR_EOF)
        return Ended(EndReason::AnswerEnded, 0, "the camera ended the stream");
      return Ended(read > -0x1000 ? EndReason::NetworkError : EndReason::BadStream, read,
                   "reading the stream");
    }
    PacketUnref unref{s.packet.get()};
    const AVPacket& p = *s.packet;
    if (p.stream_index != s.stream || p.size <= 0) continue;
    if (static_cast<std::size_t>(p.size) > maxFrameBytes_)
      return Ended(EndReason::FrameLimit, 0,
                   "a frame of " + std::to_string(p.size) + " bytes exceeds the frame limit");

    const bool damaged = (p.flags & AV_PKT_FLAG_CORRUPT) != 0;
    AnnexBSummary units;
    if (s.annexB) {
      units = ScanAnnexB(p.data, static_cast<std::size_t>(p.size), s.hevc);
      if (units.parameterSets)
        s.parameterSets = ParameterSetUnits(p.data, static_cast<std::size_t>(p.size), s.hevc);
    }
    const bool key = !s.annexB || units.randomAccess || (p.flags & AV_PKT_FLAG_KEY) != 0;
    if (damaged) {
      s.waitForKey = true;
      s.decoderNeedsKey = true;
      continue;
    }
    if (s.waitForKey && !key) continue;
    s.waitForKey = false;

    // The frame as a file needs it: parameter sets in front of a key frame that lacks them.
    AVPacket* frame = s.packet.get();
    if (s.annexB && key && !units.parameterSets && !s.parameterSets.empty()) {
      av_packet_unref(s.keyPacket.get());
      const std::size_t sets = s.parameterSets.size();
      if (av_new_packet(s.keyPacket.get(), static_cast<int>(sets) + p.size) < 0)
        throw std::bad_alloc();
      std::memcpy(s.keyPacket->data, s.parameterSets.data(), sets);
      std::memcpy(s.keyPacket->data + sets, p.data, static_cast<std::size_t>(p.size));
      av_packet_copy_props(s.keyPacket.get(), &p);
      frame = s.keyPacket.get();
    }

    // The size a frame states is checked before the decoder (or a capture of the camera's own
    // frames) sees it: a decoder takes memory for the whole picture, and more, from the
    // parameter sets alone. The camera may be reconfigured, so the connection ends and is tried
    // again.
    if (key || units.parameterSets) {
      int w = 0;
      int h = 0;
      if (s.DeclaredSize(*frame, w, h)) {
        if (TooLarge(w, h, maxPicturePixels_))
          return Ended(EndReason::FrameLimit, 0, TooLargeText(w, h));
        // Nothing is decoded: the picture size comes from the key frame's parameter sets.
        if (key) {
          s.width = w;
          s.height = h;
        }
      }
    }

    // Decode what anybody wants to see, and nothing without a wish for pictures or grey ones.
    const bool wantPicture = !(wish_ && wish_->noPicture.load(std::memory_order_relaxed));
    // Motion detection decodes every frame as well: H.264 cannot skip any.
    const bool wantGrey = wish_ && wish_->grey.load(std::memory_order_relaxed);
    Image* picture = nullptr;
    const GreyPicture* grey = nullptr;
    std::shared_ptr<const FullPictureMaker> fullPicture;
    if (!wantPicture && !wantGrey) {
      s.decoderNeedsKey = true;
    } else if (!s.decoderNeedsKey || key) {
      s.decoderNeedsKey = false;
      const int sent = avcodec_send_packet(s.decoder.get(), frame);
      if (sent < 0 && sent != AVERROR(EAGAIN)) {
        // A frame the decoder refuses is damaged; so are those that build on it.
        s.waitForKey = true;
        s.decoderNeedsKey = true;
        continue;
      }
      // Only the newest picture counts; a failed receive empties the frame it is given.
      bool got = false;
      while (avcodec_receive_frame(s.decoder.get(), s.received.get()) == 0) {
        av_frame_unref(s.frame.get());
        av_frame_move_ref(s.frame.get(), s.received.get());
        got = true;
      }
      if (got && TooLarge(s.frame->width, s.frame->height, maxPicturePixels_))
        return Ended(EndReason::FrameLimit, 0, TooLargeText(s.frame->width, s.frame->height));
      if (got && s.frame->width > 0 && s.frame->height > 0) {
        const AVFrame& f = *s.frame;
        s.width = f.width;
        s.height = f.height;
        if (wantPicture) {
          const WantedPicture wanted = Wanted(wish_.get());
          const bool reduced = wanted.ReducedFrom(f.width, f.height);
          if (!s.converter.Convert(f, reduced ? wanted.width : f.width,
                                   reduced ? wanted.height : f.height, wanted.format, s.picture))
            return Ended(EndReason::BadStream, 0, "the picture cannot be converted");
          // A snapshot or a starting capture may want the camera's full picture later.
          if (reduced) fullPicture = KeepFullPicture(f);
          picture = &s.picture;
        }
        if (wantGrey && MakeGrey(f, s.greyReducer, s.converter, s.greyColour, s.grey))
          grey = &s.grey;
        if (s.decoder->framerate.num > 0 && s.decoder->framerate.den > 0) {
          s.rateNum = s.decoder->framerate.num;
          s.rateDen = s.decoder->framerate.den;
        }
      }
    }

    // The frame rate: the stream's own when it tells, else measured from the time stamps.
    const std::int64_t pts = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
    if (s.rateNum == 0 && pts != AV_NOPTS_VALUE) {
      if (s.lastPts != AV_NOPTS_VALUE && pts > s.lastPts) s.ptsSteps.push_back(pts - s.lastPts);
      s.lastPts = pts;
      if (s.ptsSteps.size() >= 9) {
        std::nth_element(s.ptsSteps.begin(), s.ptsSteps.begin() + 4, s.ptsSteps.end());
        const double fps = s.timeBase.den / (static_cast<double>(s.ptsSteps[4]) * s.timeBase.num);
        AVRational q = std::abs(fps - std::round(fps)) < 0.01 * fps
                           ? AVRational{static_cast<int>(std::lround(fps)), 1}
                           : av_d2q(fps, 100000);
        s.rateNum = q.num > 0 ? q.num : 0;
        s.rateDen = q.num > 0 ? q.den : 0;
        s.ptsSteps.clear();
      }
    }

    EncodedFrame encoded;
    encoded.codec = s.codec;
    encoded.data = frame->data;
    encoded.size = static_cast<std::size_t>(frame->size);
    encoded.keyFrame = key;
    encoded.timestampUs =
        pts == AV_NOPTS_VALUE ? -1 : av_rescale_q(pts, s.timeBase, AVRational{1, 1000000});
    encoded.width = s.width;
    encoded.height = s.height;
    encoded.rateNum = s.rateNum;
    encoded.rateDen = s.rateDen;
    encoded.fullPicture = std::move(fullPicture);
    encoded.grey = grey;
    deadline_ = Clock::now() + silenceLimit_;
    sink.Frame(encoded, picture);
  }
}

}  // namespace vistrelon
