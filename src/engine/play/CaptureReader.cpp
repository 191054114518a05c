/*
 * Plays capture files through libavformat and libavcodec. Open picks the first video stream,
 * discards the others, fills CaptureFileInfo and opens a decoder into a new State. Decode reads
 * packets and queues decoded frames in State::ready; Deliver takes the front frame, stamps its
 * offset from startTicks and its wall-clock time, and converts the picture. Next, Seek and
 * StepBack are built on these two, the latter pair through SeekTicks. A null state_ means closed,
 * and every public reading call checks it first. problem_ keeps only the first problem met.
 */
#include "engine/play/CaptureReader.h"

#include <deque>
#include <stdexcept>

#include "engine/base/FfmpegHandles.h"
#include "engine/codec/FfmpegLog.h"
#include "engine/codec/VideoDecoder.h"
#include "engine/picture/FrameConverter.h"
#include "engine/play/AviStartTime.h"
#include "services/WallClock.h"

namespace vistrelon {

namespace {

// Millisecond time base for av_rescale_q.
constexpr AVRational kMs{1, 1000};

// An empty name makes Open refuse the file. Both MS-MPEG4 variants report as "MP42".
std::string CodecName(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264:
      return "H264";
    case AV_CODEC_ID_HEVC:
      return "HEVC";
    case AV_CODEC_ID_MJPEG:
      return "MJPG";
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
      return "MP42";
    case AV_CODEC_ID_RAWVIDEO:
      return "DIB ";
    default:
      return "";
  }
}

// Hours do not wrap, so 90,061,000 ms gives "25:01:01"; a negative time shows as 00:00:00.
std::string ClockText(std::int64_t ms) {
  if (ms < 0) ms = 0;
  const std::int64_t s = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

}  // namespace

// kNone yields the empty string.
std::string PlayProblemText(const PlayProblem& problem) {
  switch (problem.kind) {
    case PlayProblem::Kind::kDamaged:
      return "The file is damaged after " + ClockText(problem.atMs) + " (" + problem.detail + ").";
    case PlayProblem::Kind::kTruncated:
      return "The file ends early, after " + ClockText(problem.atMs) + " (" + problem.detail + ").";
    case PlayProblem::Kind::kNone:
      break;
  }
  return "";
}

// Everything tied to one open file; Open replaces it whole and Close drops it.
struct CaptureReader::State {
  InputFormatPtr format;
  int stream = -1;
  AVRational timeBase{1, 1000};
  std::int64_t startTicks = 0;
  CodecContextPtr codec;
  PacketPtr packet;
  std::deque<FramePtr> ready;
  bool demuxDone = false;
  bool drained = false;
  bool keyOnly = false;
  // lastTicks follows the frame given out last and drives StepBack and truncation. decodedTicks
  // follows the newest decoded frame, which can lie ahead of it, and places damage.
  std::int64_t lastTicks = AV_NOPTS_VALUE;  // of the frame given last
  std::int64_t decodedTicks = AV_NOPTS_VALUE;
  FrameConverter converter;
  int width = 0;
  int height = 0;
  PixelFormat pixelFormat = PixelFormat::kBgr24;

  // Prefers libavcodec's best-effort time over pts; the result can still be AV_NOPTS_VALUE.
  std::int64_t Ticks(const AVFrame& f) const {
    std::int64_t t = f.best_effort_timestamp;
    if (t == AV_NOPTS_VALUE) t = f.pts;
    return t;
  }
  // With a time base of 1/90000 and startTicks 900, ticks 90900 give 1000 ms.
  std::int64_t OffsetMs(std::int64_t ticks) const {
    return av_rescale_q(ticks - startTicks, timeBase, kMs);
  }
};

CaptureReader::CaptureReader() = default;
CaptureReader::~CaptureReader() = default;

bool CaptureReader::IsOpen() const {
  return state_ != nullptr;
}

void CaptureReader::Close() {
  state_.reset();
  info_ = CaptureFileInfo{};
  problem_ = PlayProblem{};
}

// Kept until Deliver: a width or height of 0 means the frame's own.
void CaptureReader::SetPictureFormat(int width, int height, PixelFormat format) {
  if (!state_) return;
  state_->width = width;
  state_->height = height;
  state_->pixelFormat = format;
}

void CaptureReader::SetKeyFramesOnly(bool on) {
  if (!state_) return;
  state_->keyOnly = on;
  // Besides this decoder setting, Decode drops non-key packets before they reach the decoder.
  if (state_->codec) state_->codec->skip_frame = on ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT;
}

bool CaptureReader::Open(const std::string& path, std::string& errorText) {
  // Closing first means a failed Open leaves the reader closed, because state_ and info_ are set
  // only once every step has succeeded.
  Close();
  errorText.clear();
  try {
    InstallFfmpegLog();
    auto state = std::make_unique<State>();
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (opened < 0) throw std::runtime_error(path + ": " + AvErrorText(opened));
    state->format.reset(raw);
    const std::string formatName = raw->iformat ? raw->iformat->name : "";
    // libavformat names its Matroska demuxer with a list such as "matroska,webm", hence the
    // substring test.
    const bool matroska = formatName.find("matroska") != std::string::npos;
    if (formatName != "avi" && !matroska)
      throw std::runtime_error(path + " is no capture file (an AVI or Matroska file)");
    for (unsigned i = 0; i < raw->nb_streams; ++i)
      if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        state->stream = static_cast<int>(i);
        break;
      }
    if (state->stream < 0) throw std::runtime_error(path + " holds no video");
    AVStream* stream = raw->streams[state->stream];
    for (unsigned i = 0; i < raw->nb_streams; ++i)
      if (static_cast<int>(i) != state->stream) raw->streams[i]->discard = AVDISCARD_ALL;
    const AVCodecParameters* par = stream->codecpar;
    CaptureFileInfo info;
    info.path = path;
    info.codec = CodecName(par->codec_id);
    if (info.codec.empty())
      throw std::runtime_error(path + " holds video the program never writes (" +
                               avcodec_get_name(par->codec_id) + ")");
    // A Matroska file holding MP42 is refused.
    if (matroska && info.codec == "MP42")
      throw std::runtime_error(path + " is no recorder segment");
    if (par->width <= 0 || par->height <= 0) {
      // Stream probing reads ahead in the file, so it runs only when the header gives no picture
      // size.
      const int found = avformat_find_stream_info(raw, nullptr);
      if (found < 0) throw std::runtime_error(path + ": " + AvErrorText(found));
    }
    info.width = par->width;
    info.height = par->height;
    info.segment = matroska;
    info.approximate = !matroska;
    state->timeBase = stream->time_base;
    state->startTicks = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    // One frame interval in ms: a rate of 25/1 gives 40, and 30000/1001 gives 33 after rounding.
    if (rate.num > 0 && rate.den > 0) info.frameMs = av_rescale_q(1, av_inv_q(rate), kMs);
    info.frames = stream->nb_frames > 0 ? stream->nb_frames : 0;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
      info.durationMs = av_rescale_q(stream->duration, stream->time_base, kMs);
    else if (raw->duration > 0 && raw->duration != AV_NOPTS_VALUE)
      info.durationMs = av_rescale_q(raw->duration, AV_TIME_BASE_Q, kMs);

    state->packet.reset(av_packet_alloc());
    if (!state->packet) throw std::bad_alloc();
    if (matroska) {
      const AVDictionaryEntry* created = av_dict_get(raw->metadata, "creation_time", nullptr, 0);
      info.startUtcMs = created ? ParseUtcIso(created->value) : -1;
      if (info.startUtcMs < 0) throw std::runtime_error(path + " holds no start time");
      // An unclosed segment has no duration. Every packet is scanned for the largest pts: a last
      // offset of 59,960 ms with frameMs 40 gives 60,000. The seek back to the start then lets the
      // first Next give the first frame.
      if (info.durationMs <= 0) {
        // A segment whose writer did not close it has no duration: its last frame tells it.
        std::int64_t last = state->startTicks;
        while (av_read_frame(raw, state->packet.get()) >= 0) {
          if (state->packet->stream_index == state->stream && state->packet->pts != AV_NOPTS_VALUE)
            last = std::max(last, state->packet->pts);
          av_packet_unref(state->packet.get());
        }
        info.durationMs = state->OffsetMs(last) + info.frameMs;
        av_seek_frame(raw, state->stream, state->startTicks, AVSEEK_FLAG_BACKWARD);
      }
    } else {
      // An AVI without a duration gets frames × frameMs, so 1500 × 40 = 60,000 ms.
      if (info.durationMs <= 0 && info.frames > 0 && info.frameMs > 0)
        info.durationMs = info.frames * info.frameMs;
      // The duration is settled first because the fallback start time subtracts it from the file's
      // modification time.
      if (!AviFileStartTime(path, info.durationMs, info.startUtcMs, info.startFromChunk))
        throw std::runtime_error(path + " cannot be read");
    }

    VideoDecoderOptions decoderOptions;
    decoderOptions.packetTimeBase = stream->time_base;
    // Slice threads only: frame threads would hold frames back and slow a seek's first picture.
    decoderOptions.threadType = FF_THREAD_SLICE;
    decoderOptions.threadCount = 2;
    VideoDecoder decoder = OpenVideoDecoder(*par, decoderOptions);
    if (decoder.failure == VideoDecoder::Failure::NoDecoder)
      throw std::runtime_error(std::string("no decoder for ") + info.codec);
    if (decoder.failure == VideoDecoder::Failure::Parameters)
      throw std::runtime_error(AvErrorText(decoder.error));
    if (decoder.failure == VideoDecoder::Failure::Open)
      throw std::runtime_error(std::string("decoder: ") + AvErrorText(decoder.error));
    state->codec = std::move(decoder.context);
    // Assigned only here, after everything has succeeded.
    state_ = std::move(state);
    info_ = info;
    return true;
  } catch (const std::exception& e) {
    // ClipExport strips this 20-character prefix to get the bare reason.
    errorText = std::string("PlayOpen exception: ") + e.what();
    return false;
  }
}

// Fills the queue of decoded frames; false when the file has no frame left.
bool CaptureReader::Decode() {
  // Loops until a frame is queued or the decoder is drained. Once demuxing ends, a null packet
  // puts the decoder into drain mode, and its AVERROR_EOF sets drained.
  State& s = *state_;
  while (s.ready.empty()) {
    if (s.drained) return false;
    int sent = 0;
    if (s.demuxDone) {
      sent = avcodec_send_packet(s.codec.get(), nullptr);
    } else {
      AVPacket* packet = s.packet.get();
      const int r = av_read_frame(s.format.get(), packet);
      if (r < 0) {
        s.demuxDone = true;
        // AVERROR_EOF is a clean end. Any other read error is recorded as damage at the newest
        // decoded frame, then draining proceeds so frames already inside the decoder still come
        // out.
        if (r != AVERROR_EOF && problem_.kind == PlayProblem::Kind::kNone) {
          problem_.kind = PlayProblem::Kind::kDamaged;
          problem_.atMs = s.decodedTicks != AV_NOPTS_VALUE ? s.OffsetMs(s.decodedTicks) : 0;
          problem_.detail = AvErrorText(r);
        }
        continue;
      }
      PacketUnref unref{packet};
      if (packet->stream_index != s.stream) continue;
      if (s.keyOnly && !(packet->flags & AV_PKT_FLAG_KEY)) continue;
      sent = avcodec_send_packet(s.codec.get(), packet);
      // Only the first problem is kept; later packets keep being sent.
      if (sent < 0 && sent != AVERROR(EAGAIN) && problem_.kind == PlayProblem::Kind::kNone) {
        // A frame the decoder cannot read: the frames around it still play.
        problem_.kind = PlayProblem::Kind::kDamaged;
        problem_.atMs = s.decodedTicks != AV_NOPTS_VALUE ? s.OffsetMs(s.decodedTicks) : 0;
        problem_.detail = AvErrorText(sent);
      }
    }
    // Takes every frame the decoder has ready, with a fresh AVFrame each time because the queue
    // keeps it.
    for (;;) {
      FramePtr frame(av_frame_alloc());
      if (!frame) throw std::bad_alloc();
      const int got = avcodec_receive_frame(s.codec.get(), frame.get());
      if (got == AVERROR_EOF) {
        s.drained = true;
        break;
      }
      if (got < 0) {
        // After demuxing ends, any error other than EAGAIN means no more output will come.
        if (s.demuxDone && got != AVERROR(EAGAIN)) s.drained = true;
        break;
      }
      const std::int64_t ticks = s.Ticks(*frame);
      if (ticks != AV_NOPTS_VALUE) s.decodedTicks = ticks;
      s.ready.push_back(std::move(frame));
    }
    // A failed flush send also ends draining; otherwise the loop would spin without progress.
    if (s.demuxDone && sent < 0 && sent != AVERROR(EAGAIN)) s.drained = true;
  }
  return true;
}

bool CaptureReader::Deliver(PlayFrame& out) {
  State& s = *state_;
  FramePtr frame = std::move(s.ready.front());
  s.ready.pop_front();
  const std::int64_t ticks = s.Ticks(*frame);
  // A frame without a timestamp keeps the previous moment.
  s.lastTicks = ticks != AV_NOPTS_VALUE ? ticks : s.lastTicks;
  out.offsetMs = s.lastTicks != AV_NOPTS_VALUE ? s.OffsetMs(s.lastTicks) : 0;
  out.utcMs = info_.startUtcMs + out.offsetMs;
  out.keyFrame = frame->key_frame != 0;
  // A size left at 0 in SetPictureFormat falls back to the frame's own size.
  const int w = s.width > 0 ? s.width : frame->width;
  const int h = s.height > 0 ? s.height : frame->height;
  return s.converter.Convert(*frame, w, h, s.pixelFormat, out.picture);
}

bool CaptureReader::Next(PlayFrame& frame) {
  if (!state_) return false;
  try {
    if (!Decode()) {
      // A clean end that comes well before the end the file declares: the file was cut.
      const std::int64_t last =
          state_->lastTicks != AV_NOPTS_VALUE ? state_->OffsetMs(state_->lastTicks) : 0;
      // (Without a known frame rate a second's difference counts.)
      const std::int64_t slack = info_.frameMs > 0 ? 2 * info_.frameMs : 1000;
      // A cut file is flagged only when no problem is recorded yet, frames are not being skipped
      // in key-only mode and a duration is known. With frameMs 40 the slack is 80 ms: a last
      // offset of 120,000 against a duration of 300,000 gives "120 of 300 seconds".
      if (problem_.kind == PlayProblem::Kind::kNone && !state_->keyOnly && info_.durationMs > 0 &&
          last + slack < info_.durationMs) {
        problem_.kind = PlayProblem::Kind::kTruncated;
        problem_.atMs = last;
        problem_.detail = std::to_string(last / 1000) + " of " +
                          std::to_string(info_.durationMs / 1000) + " seconds";
      }
      return false;
    }
    return Deliver(frame);
  } catch (const std::exception&) {
    return false;
  }
}

bool CaptureReader::SeekTicks(std::int64_t ticks, bool strictlyBefore, PlayFrame& frame) {
  State& s = *state_;
  // Seeks back to a key frame at or before the target. When that seek fails, it retries from the
  // stream's start.
  if (av_seek_frame(s.format.get(), s.stream, ticks, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(s.format.get(), s.stream, s.startTicks, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  // The decoder, the queue and both end flags are reset so Decode restarts cleanly from the new
  // position.
  avcodec_flush_buffers(s.codec.get());
  s.ready.clear();
  s.demuxDone = false;
  s.drained = false;
  FramePtr best;
  // Keeps the latest frame before the target. A first frame already past the target is still kept,
  // so an early moment gives the first frame. Frames without a timestamp count as before.
  while (Decode()) {
    const std::int64_t t = s.Ticks(*s.ready.front());
    const bool before = t == AV_NOPTS_VALUE || (strictlyBefore ? t < ticks : t <= ticks);
    if (!before && best) break;
    best = std::move(s.ready.front());
    s.ready.pop_front();
    if (!before) break;
  }
  if (!best) return false;
  const std::int64_t t = s.Ticks(*best);
  // The chosen frame goes back to the front so Deliver stamps it and updates lastTicks. Frames
  // decoded after it stay queued for Next.
  s.ready.push_front(std::move(best));
  if (!Deliver(frame)) return false;
  // Nothing lies before the moment asked for: the frame given is the first one.
  return !(strictlyBefore && t != AV_NOPTS_VALUE && t >= ticks);
}

bool CaptureReader::Seek(std::int64_t offsetMs, PlayFrame& frame) {
  if (!state_) return false;
  try {
    // Milliseconds to stream ticks: 1000 ms at 1/90000 with startTicks 900 gives 90900.
    const std::int64_t ticks = state_->startTicks + av_rescale_q(offsetMs, kMs, state_->timeBase);
    return SeekTicks(ticks, false, frame);
  } catch (const std::exception&) {
    return false;
  }
}

bool CaptureReader::StepBack(PlayFrame& frame) {
  // With no frame given yet, or the last one at the start, nothing lies before it.
  if (!state_ || state_->lastTicks == AV_NOPTS_VALUE || state_->lastTicks <= state_->startTicks)
    return false;
  try {
    return SeekTicks(state_->lastTicks, true, frame);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vistrelon
