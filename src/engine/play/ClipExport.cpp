/*
 * Writes the span [fromUtcMs, toUtcMs] of a sequence of capture files into one new MP4. The files
 * that overlap the span are sorted by start, and each is probed with CaptureReader for its codec
 * and times, then demuxed on its own. H.264 packets, and H.265 packets unless options.hevcToH264
 * is set, are copied from the key frame before the span. Other codecs are decoded and re-encoded
 * by H264Encoder. Every file must take the same path. Mp4Out opens at the first frame written,
 * with times in ms since the clip's start. On failure the partial file is removed and the result
 * is reset; the progress callback can cancel.
 */
#include "engine/play/ClipExport.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "engine/base/FfmpegHandles.h"
#include "engine/codec/FfmpegLog.h"
#include "engine/codec/VideoDecoder.h"
#include "engine/play/CaptureReader.h"
#include "services/WallClock.h"

namespace vistrelon {

namespace {

constexpr AVRational kMs{1, 1000};

// A type of its own, so the catch can set result.nothingRecorded.
struct NothingRecorded : std::runtime_error {
  NothingRecorded() : std::runtime_error("nothing was recorded in that time") {}
};

void Check(int result, const std::string& what) {
  if (result < 0) throw std::runtime_error(what + ": " + AvErrorText(result));
}

// The output file: its muxer and its one video stream, opened at the first frame.
class Mp4Out {
 public:
  explicit Mp4Out(const std::string& path) : path_(path) {}
  // pb is closed only once avio_open has succeeded; the context is freed either way.
  ~Mp4Out() {
    if (format_ && opened_) avio_closep(&format_->pb);
    if (format_) avformat_free_context(format_);
  }

  // A stream like the given parameters (copying), or of the encoder's.
  void Open(const AVCodecParameters& par, std::int64_t startUtcMs) {
    Check(avformat_alloc_output_context2(&format_, nullptr, "mp4", path_.c_str()), "mp4");
    stream_ = avformat_new_stream(format_, nullptr);
    if (!stream_) throw std::bad_alloc();
    Check(avcodec_parameters_copy(stream_->codecpar, &par), "stream");
    // Clearing the tag lets the mp4 muxer choose its own instead of keeping the source
    // container's.
    stream_->codecpar->codec_tag = 0;
    // The tag players (and browsers) expect of H.265 in MP4.
    if (par.codec_id == AV_CODEC_ID_HEVC) stream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    // avformat_write_header may change this time base, which is why Write rescales from ms.
    stream_->time_base = kMs;
    av_dict_set(&format_->metadata, "creation_time", UtcIsoText(startUtcMs).c_str(), 0);
    av_dict_set(&stream_->metadata, "creation_time", UtcIsoText(startUtcMs).c_str(), 0);
    Check(avio_open(&format_->pb, path_.c_str(), AVIO_FLAG_WRITE), path_);
    opened_ = true;
    Check(avformat_write_header(format_, nullptr), "mp4 header");
  }
  bool IsOpen() const { return stream_ != nullptr; }

  // A packet whose times are ms since the clip's start. A packet without a duration lasts
  // frameMs, so that the file's length includes its last frame.
  void Write(AVPacket* packet, std::int64_t frameMs) {
    if (packet->dts == AV_NOPTS_VALUE) packet->dts = packet->pts;
    // Without a known frame rate, the last spacing of frames stands in for it.
    if (lastDts_ != AV_NOPTS_VALUE && packet->dts > lastDts_) interval_ = packet->dts - lastDts_;
    if (packet->duration <= 0) packet->duration = frameMs > 0 ? frameMs : interval_;
    // MP4 needs strictly rising dts, so a repeated or backward dts moves 1 ms past the last: 1040
    // after 1040 becomes 1041. This also covers joins between files.
    if (lastDts_ != AV_NOPTS_VALUE && packet->dts <= lastDts_) packet->dts = lastDts_ + 1;
    if (packet->pts < packet->dts) packet->pts = packet->dts;
    lastDts_ = packet->dts;
    packet->stream_index = 0;
    // Converts from ms to the stream's time base as finally set by the muxer.
    av_packet_rescale_ts(packet, kMs, stream_->time_base);
    Check(av_interleaved_write_frame(format_, packet), "mp4 write");
  }

  void Finish() { Check(av_write_trailer(format_), "mp4 end"); }

 private:
  std::string path_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  bool opened_ = false;
  std::int64_t lastDts_ = AV_NOPTS_VALUE;
  std::int64_t interval_ = 0;
};

// libx264 through libavcodec, fed with decoded frames of any size and pixel format.
class H264Encoder {
 public:
  void Open(int width, int height, int crf) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) throw std::runtime_error("libavcodec has no libx264 encoder");
    context_.reset(avcodec_alloc_context3(codec));
    if (!context_) throw std::bad_alloc();
    // Even sizes, as 4:2:0 needs them.
    context_->width = std::max(2, width & ~1);
    context_->height = std::max(2, height & ~1);
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    context_->time_base = kMs;
    context_->gop_size = 50;
    // Without B-frames, packets come out in presentation order.
    context_->max_b_frames = 0;
    context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // MP4 keeps the parameter sets apart
    Dictionary options;
    av_dict_set(&options.entries, "preset", "veryfast", 0);
    av_dict_set(&options.entries, "crf", std::to_string(crf).c_str(), 0);
    Check(avcodec_open2(context_.get(), codec, &options.entries), "libx264");
    yuv_.reset(av_frame_alloc());
    if (!yuv_) throw std::bad_alloc();
    yuv_->format = AV_PIX_FMT_YUV420P;
    yuv_->width = context_->width;
    yuv_->height = context_->height;
    Check(av_frame_get_buffer(yuv_.get(), 0), "frame");
  }
  bool IsOpen() const { return context_ != nullptr; }
  // Built on first use, then cached; the destructor frees it.
  AVCodecParameters* Parameters() {
    if (!par_) {
      par_ = avcodec_parameters_alloc();
      Check(avcodec_parameters_from_context(par_, context_.get()), "parameters");
    }
    return par_;
  }
  ~H264Encoder() { avcodec_parameters_free(&par_); }

  void Encode(const AVFrame* frame, std::int64_t ms, std::int64_t frameMs, Mp4Out& out) {
    if (frame) {
      // The context is reused while the frame's size and format stay the same. A picture that
      // changes size mid-export gets a new context but is still scaled to the size the encoder
      // opened with.
      sws_.reset(sws_getCachedContext(
          sws_.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
          yuv_->width, yuv_->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
      if (!sws_) throw std::runtime_error("no conversion of these pictures");
      // Gives a buffer of our own in case the encoder still holds the previous one.
      Check(av_frame_make_writable(yuv_.get()), "frame");
      sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, yuv_->data,
                yuv_->linesize);
      yuv_->pts = ms;
    }
    // A null frame flushes the encoder, and the loop then drains it.
    Check(avcodec_send_frame(context_.get(), frame ? yuv_.get() : nullptr), "libx264");
    PacketPtr packet(av_packet_alloc());
    for (;;) {
      const int got = avcodec_receive_packet(context_.get(), packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      Check(got, "libx264");
      out.Write(packet.get(), frameMs);
      av_packet_unref(packet.get());
    }
  }

 private:
  CodecContextPtr context_;
  FramePtr yuv_;
  SwsPtr sws_;
  AVCodecParameters* par_ = nullptr;
};

}  // namespace

bool ExportClip(const std::vector<SequenceFile>& files, std::int64_t fromUtcMs,
                std::int64_t toUtcMs, const std::string& outPath, const ClipExportOptions& options,
                const std::function<bool(double)>& progress, ClipExportResult& result,
                std::string& errorText) {
  result = ClipExportResult{};
  errorText.clear();
  bool created = false;
  try {
    InstallFfmpegLog();
    if (toUtcMs <= fromUtcMs) throw std::runtime_error("the end is not after the start");
    // An export never replaces a file.
    if (::access(outPath.c_str(), F_OK) == 0) throw std::runtime_error(outPath + " exists");
    std::vector<SequenceFile> chosen;
    for (const SequenceFile& f : files)
      if (f.endUtcMs >= fromUtcMs && f.startUtcMs <= toUtcMs) chosen.push_back(f);
    std::sort(chosen.begin(), chosen.end(), [](const SequenceFile& a, const SequenceFile& b) {
      return a.startUtcMs < b.startUtcMs;
    });
    if (chosen.empty()) throw NothingRecorded();

    Mp4Out out(outPath);
    H264Encoder encoder;
    bool copy = false;
    bool decided = false;
    std::int64_t clipStart = 0;
    bool cancelled = false;
    std::int64_t lastFrameMs = 0;
    for (const SequenceFile& file : chosen) {
      CaptureReader probe;
      // substr(20) removes the "PlayOpen exception: " prefix.
      if (!probe.Open(file.path, errorText)) throw std::runtime_error(errorText.substr(20));
      const CaptureFileInfo info = probe.Info();
      probe.Close();
      lastFrameMs = info.frameMs;
      // The first file decides between copying and encoding; one MP4 stream cannot mix the two.
      const bool copyThis = info.codec == "H264" || (info.codec == "HEVC" && !options.hevcToH264);
      if (!decided) {
        copy = copyThis;
        decided = true;
      } else if (copy != copyThis) {
        throw std::runtime_error(file.path + " holds frames of another kind than the files before");
      }
      AVFormatContext* raw = nullptr;
      Check(avformat_open_input(&raw, file.path.c_str(), nullptr, nullptr), file.path);
      InputFormatPtr in(raw);
      int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
      // A negative index, meaning no video, throws.
      Check(index, file.path);
      AVStream* stream = raw->streams[index];
      const std::int64_t startTicks = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
      auto utcOf = [&](std::int64_t ticks) {
        return info.startUtcMs + av_rescale_q(ticks - startTicks, stream->time_base, kMs);
      };
      // Seeks back to a key frame at or before the span's start. If the seek fails, reading begins
      // at the file's start and the time tests below still pick the right frames.
      if (fromUtcMs > info.startUtcMs)
        av_seek_frame(
            raw, index,
            startTicks + av_rescale_q(fromUtcMs - info.startUtcMs, kMs, stream->time_base),
            AVSEEK_FLAG_BACKWARD);
      CodecContextPtr decoder;
      if (!copy) {
        VideoDecoderOptions decoderOptions;
        decoderOptions.packetTimeBase = stream->time_base;
        VideoDecoder opened = OpenVideoDecoder(*stream->codecpar, decoderOptions);
        if (opened.failure == VideoDecoder::Failure::NoDecoder)
          throw std::runtime_error("no decoder for " + info.codec);
        Check(opened.error, "decoder");
        decoder = std::move(opened.context);
      }
      PacketPtr packet(av_packet_alloc());
      FramePtr frame(av_frame_alloc());
      if (!packet || !frame) throw std::bad_alloc();
      // Once the clip is open, later files are written from their first frame without waiting.
      bool started = out.IsOpen();  // later files go on from their first frame
      bool done = false;
      std::vector<PacketPtr> waiting;
      auto writeCopied = [&](AVPacket* p) {
        const std::int64_t utc = utcOf(p->pts != AV_NOPTS_VALUE ? p->pts : p->dts);
        const std::int64_t dtsUtc = p->dts != AV_NOPTS_VALUE ? utcOf(p->dts) : utc;
        // A duration of 0 stays 0, and Write fills it in.
        if (p->duration > 0) p->duration = av_rescale_q(p->duration, stream->time_base, kMs);
        p->pts = utc - clipStart;
        p->dts = dtsUtc - clipStart;
        out.Write(p, info.frameMs);
        if (result.frames == 0) result.startUtcMs = utc;
        result.endUtcMs = utc;
        ++result.frames;
      };
      auto encodeFrames = [&] {
        for (;;) {
          const int got = avcodec_receive_frame(decoder.get(), frame.get());
          if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
          if (got < 0) break;  // a damaged frame: the rest goes on
          const std::int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                      ? frame->best_effort_timestamp
                                      : frame->pts;
          const std::int64_t utc = utcOf(ts);
          // The first frame past the span ends this file and every later one.
          if (utc > toUtcMs) {
            done = true;
          } else if (utc + std::max<std::int64_t>(info.frameMs, 1) > fromUtcMs || started) {
            // The first kept frame fixes the encoder's size and the clip's start.
            if (!encoder.IsOpen()) {
              encoder.Open(frame->width, frame->height, options.crf);
              clipStart = utc;
              created = true;
              out.Open(*encoder.Parameters(), clipStart);
            }
            started = true;
            encoder.Encode(frame.get(), utc - clipStart, info.frameMs, out);
            if (result.frames == 0) result.startUtcMs = utc;
            result.endUtcMs = utc;
            ++result.frames;
          }
          av_frame_unref(frame.get());
        }
      };
      while (!done && av_read_frame(raw, packet.get()) >= 0) {
        PacketUnref unref{packet.get()};
        if (packet->stream_index != index) continue;
        const std::int64_t ticks = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ticks == AV_NOPTS_VALUE) continue;
        const std::int64_t utc = utcOf(ticks);
        // With a span of 0 to 60,000 and a packet at 15,000 the fraction is 0.25. Packets before
        // the span would go negative, hence the clamp.
        if (progress && !progress(std::clamp(static_cast<double>(utc - fromUtcMs) /
                                                 static_cast<double>(toUtcMs - fromUtcMs),
                                             0.0, 1.0))) {
          cancelled = true;
          break;
        }
        if (copy) {
          if (utc > toUtcMs) break;
          if (!started) {
            // The clip begins at the key frame at or before the first frame of the span; frames
            // before the span are held until one of the span comes, so that footage that ends
            // before the start makes no clip.
            if (packet->flags & AV_PKT_FLAG_KEY)
              waiting.clear();
            else if (waiting.empty())
              continue;
            PacketPtr held(av_packet_clone(packet.get()));
            if (!held) throw std::bad_alloc();
            waiting.push_back(std::move(held));
            // Packets before the span are only held.
            if (utc < fromUtcMs) continue;
            // The clip starts at the held key frame, a little before fromUtcMs.
            clipStart = utcOf(waiting.front()->pts != AV_NOPTS_VALUE ? waiting.front()->pts
                                                                     : waiting.front()->dts);
            created = true;
            out.Open(*stream->codecpar, clipStart);
            started = true;
            for (PacketPtr& p : waiting) writeCopied(p.get());
            waiting.clear();
            continue;
          }
          writeCopied(packet.get());
        } else {
          // A packet the decoder refuses is skipped, and decoding goes on.
          if (avcodec_send_packet(decoder.get(), packet.get()) >= 0) encodeFrames();
        }
      }
      if (cancelled) break;
      // Drains the decoder of each file's held frames, unless the span has already ended.
      if (!copy && !done) {
        avcodec_send_packet(decoder.get(), nullptr);
        encodeFrames();
      }
      if (done) break;
    }
    if (cancelled) throw std::runtime_error("cancelled");
    // Nothing was written, for example when all the footage lay before the span's start.
    if (!out.IsOpen()) throw NothingRecorded();
    // Flushes the encoder using the last file's frame interval.
    if (!copy) encoder.Encode(nullptr, 0, lastFrameMs, out);
    out.Finish();
    result.copied = copy;
    if (progress) progress(1.0);
    return true;
  } catch (const std::exception& e) {
    // created is set before out.Open, so a file left half-written by any later step is removed.
    if (created) ::unlink(outPath.c_str());
    errorText = std::string("ExportClip exception: ") + e.what();
    result = ClipExportResult{};
    result.nothingRecorded = dynamic_cast<const NothingRecorded*>(&e) != nullptr;
    return false;
  }
}

}  // namespace vistrelon
