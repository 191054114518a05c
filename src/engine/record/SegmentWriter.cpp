/*
 * Copies a camera's encoded frames into one Matroska file through libavformat. Open checks the
 * first frame: a known codec, a key frame, parameter sets for H.264/HEVC, and a known picture
 * size. It then builds a one-stream muxer with a millisecond time base, writes the header, and
 * hands the first frame to Write. Write stamps each frame with FrameTime and appends it; Close
 * writes the trailer and closes the file. State lives only while a file is open, while info_ and
 * diskFull_ outlast it so a caller can read them after Close or a failure.
 */
#include "engine/record/SegmentWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "engine/base/FfmpegHandles.h"
#include "engine/codec/AnnexB.h"
#include "engine/codec/JpegCodec.h"
#include "services/WallClock.h"

namespace vistrelon {

namespace {

// A clock that disagrees with the wall clock by more than this is not the camera's pacing.
constexpr std::int64_t kMaxClockDisagreementMs = 1000;

// Any name other than these three gives AV_CODEC_ID_NONE, which CanWrite and Open treat as not
// recordable.
AVCodecID CodecId(const std::string& codec) {
  if (codec == "H264") return AV_CODEC_ID_H264;
  if (codec == "HEVC") return AV_CODEC_ID_HEVC;
  if (codec == "MJPG") return AV_CODEC_ID_MJPEG;
  return AV_CODEC_ID_NONE;
}

// A failure of FFmpeg with its code, so that a full disk can be told apart.
struct AvFailure : std::runtime_error {
  AvFailure(int code, const std::string& text) : std::runtime_error(text), code(code) {}
  int code;
};

// FFmpeg returns negated errno values, so both a full file system and an exhausted quota are
// recognised here.
bool IsDiskFull(int code) {
  return code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT);
}

// A muxer's context; its file is closed before the context goes.
struct OutputCloser {
  // After Close has run, pb is already null, so only the context is freed.
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

}  // namespace

struct SegmentWriter::State {
  std::unique_ptr<AVFormatContext, OutputCloser> format;
  PacketPtr packet;
  std::int64_t firstWallMs = 0;
  // -1 means no camera time stamp anchors the segment clock yet.
  std::int64_t anchorTsUs = -1;  // a camera time stamp and the segment time it was given
  std::int64_t anchorMs = 0;
  // Starting at -1 lets a first frame stamped 0 through without being pushed forward.
  std::int64_t lastMs = -1;
};

SegmentWriter::SegmentWriter() = default;

SegmentWriter::~SegmentWriter() {
  // The trailer is still written; only the error text is dropped.
  std::string ignored;
  Close(ignored);
}

bool SegmentWriter::CanWrite(const std::string& codec) {
  return CodecId(codec) != AV_CODEC_ID_NONE;
}

bool SegmentWriter::IsOpen() const {
  return state_ != nullptr;
}

void SegmentWriter::FrameSize(const EncodedFrame& frame, int& width, int& height) {
  width = frame.width;
  height = frame.height;
  // Only MJPEG falls back to the JPEG header, and a header that cannot be read yields 0 x 0 rather
  // than half-set values.
  if ((width <= 0 || height <= 0) && frame.codec == "MJPG" &&
      !JpegFrameSize(frame.data, frame.size, width, height))
    width = height = 0;
}

bool SegmentWriter::Fits(const EncodedFrame& frame) const {
  if (!state_) return false;
  if (frame.codec != info_.codec) return false;
  int width = 0, height = 0;
  FrameSize(frame, width, height);
  // An unknown size on either side never splits the file; only two known, different sizes do.
  if (width > 0 && height > 0 && info_.width > 0 && info_.height > 0)
    return width == info_.width && height == info_.height;
  return true;
}

bool SegmentWriter::Open(const std::string& path, const std::string& title,
                         const EncodedFrame& first, std::int64_t wallUtcMs,
                         std::string& errorText) {
  errorText.clear();
  std::string ignored;
  Close(ignored);
  bool fileCreated = false;  // by this call, so that a failure leaves nothing behind
  try {
    const AVCodecID id = CodecId(first.codec);
    if (id == AV_CODEC_ID_NONE)
      throw std::runtime_error("frames of codec \"" + first.codec + "\" cannot be recorded");
    if (!first.keyFrame || !first.data || first.size == 0)
      throw std::runtime_error("a segment must begin with a key frame");
    int width = first.width;
    int height = first.height;
    std::vector<std::uint8_t> parameterSets;
    if (id == AV_CODEC_ID_MJPEG) {
      // The result is not checked here; the test below rejects a size that is still unknown.
      if (width <= 0 || height <= 0) JpegFrameSize(first.data, first.size, width, height);
    } else {
      parameterSets = ParameterSetUnits(first.data, first.size, id == AV_CODEC_ID_HEVC);
      // A file without them could not be decoded by any player.
      if (parameterSets.empty())
        throw std::runtime_error("the key frame carries no parameter sets");
    }
    if (width <= 0 || height <= 0) throw std::runtime_error("the picture size is unknown");

    auto state = std::make_unique<State>();
    AVFormatContext* raw = nullptr;
    const int allocated = avformat_alloc_output_context2(&raw, nullptr, "matroska", path.c_str());
    if (allocated < 0 || !raw) throw std::runtime_error(AvErrorText(allocated));
    state->format.reset(raw);
    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (!stream) throw std::bad_alloc();
    // One tick is one millisecond, so the values from FrameTime become pts and dts as they are.
    stream->time_base = AVRational{1, 1000};
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = id;
    par->width = width;
    par->height = height;
    if (!parameterSets.empty()) {
      // Annex B parameter sets: the muxer writes them as the codec's private data in the
      // form files need, and converts every frame alike.
      par->extradata = static_cast<std::uint8_t*>(
          av_mallocz(parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!par->extradata) throw std::bad_alloc();
      std::memcpy(par->extradata, parameterSets.data(), parameterSets.size());
      par->extradata_size = static_cast<int>(parameterSets.size());
    }
    if (first.rateNum > 0 && first.rateDen > 0)
      stream->avg_frame_rate = AVRational{first.rateNum, first.rateDen};
    if (!title.empty()) av_dict_set(&raw->metadata, "title", title.c_str(), 0);
    av_dict_set(&raw->metadata, "creation_time", UtcIsoText(wallUtcMs).c_str(), 0);

    // The muxer is built from the path, but nothing exists on disk until this call succeeds.
    const int opened = avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (opened < 0) throw AvFailure(opened, path + ": " + AvErrorText(opened));
    // Set only after the file exists, so the failure paths remove nothing this call did not
    // create.
    fileCreated = true;
    Dictionary options;
    // A cluster closes at least every second, and every packet written goes to the file.
    av_dict_set(&options.entries, "cluster_time_limit", "1000", 0);
    av_dict_set(&options.entries, "flush_packets", "1", 0);
    const int header = avformat_write_header(raw, &options.entries);
    if (header < 0) throw AvFailure(header, AvErrorText(header));
    state->packet.reset(av_packet_alloc());
    if (!state->packet) throw std::bad_alloc();
    state->firstWallMs = wallUtcMs;

    // Reset only on success; a failed Open leaves the previous segment's info in place.
    info_ = SegmentInfo{};
    info_.path = path;
    info_.codec = first.codec;
    info_.width = width;
    info_.height = height;
    info_.startUtcMs = wallUtcMs;
    info_.endUtcMs = wallUtcMs;
    // Set last, so IsOpen stays false on any throw above and the local State frees the muxer.
    state_ = std::move(state);
  } catch (const AvFailure& e) {
    diskFull_ = IsDiskFull(e.code);
    if (fileCreated) std::remove(path.c_str());
    errorText = std::string("SegmentOpen exception: ") + e.what();
    return false;
  } catch (const std::exception& e) {
    diskFull_ = false;
    if (fileCreated) std::remove(path.c_str());
    errorText = std::string("SegmentOpen exception: ") + e.what();
    return false;
  }
  // The first frame is written outside the try because Write needs state_. Its time comes out as
  // 0, since its wall time equals firstWallMs.
  if (!Write(first, wallUtcMs, errorText)) {
    // The prefix is rewritten so the caller sees "SegmentOpen exception: ...". The file is dropped
    // without a trailer.
    errorText.replace(0, std::strlen("SegmentWrite"), "SegmentOpen");
    state_.reset();
    std::remove(path.c_str());
    return false;
  }
  return true;
}

// Example: firstWallMs 10000, first frame ts 5000000 at wall 10000 gives 0 and anchors (5000000,
// 0). Next, ts 5040000 at wall 10050 gives camera 40 against wall 50, and 40 is kept. A counter
// restart, ts 0 at wall 12000, gives camera -5000 against 2000, so 2000 is used and the anchor
// moves to (0, 2000).
std::int64_t SegmentWriter::FrameTime(const EncodedFrame& frame, std::int64_t wallUtcMs) {
  State& s = *state_;
  const std::int64_t wallMs = wallUtcMs - s.firstWallMs;
  std::int64_t at = wallMs;
  if (frame.timestampUs >= 0 && s.anchorTsUs >= 0) {
    const std::int64_t camera = s.anchorMs + (frame.timestampUs - s.anchorTsUs) / 1000;
    if (std::llabs(camera - wallMs) <= kMaxClockDisagreementMs)
      at = camera;
    else
      s.anchorTsUs = -1;
  }
  // Frames without a time stamp use wall time and leave an existing anchor alone.
  if (s.anchorTsUs < 0 && frame.timestampUs >= 0) {
    s.anchorTsUs = frame.timestampUs;
    s.anchorMs = at;
  }
  // A file's frames must come in time order.
  if (at <= s.lastMs) at = s.lastMs + 1;
  s.lastMs = at;
  return at;
}

bool SegmentWriter::Write(const EncodedFrame& frame, std::int64_t wallUtcMs,
                          std::string& errorText) {
  errorText.clear();
  try {
    if (!state_) throw std::runtime_error("no segment is open");
    // An empty frame succeeds without writing or consuming a time stamp.
    if (!frame.data || frame.size == 0) return true;
    // AVPacket sizes are int.
    if (frame.size > static_cast<std::size_t>(INT32_MAX))
      throw std::runtime_error("the frame is too large");
    const std::int64_t at = FrameTime(frame, wallUtcMs);
    AVPacket* packet = state_->packet.get();
    av_packet_unref(packet);
    // The muxer copies what it keeps; the frame's bytes are only borrowed.
    packet->data = const_cast<std::uint8_t*>(frame.data);
    packet->size = static_cast<int>(frame.size);
    packet->pts = packet->dts = at;
    packet->stream_index = 0;
    packet->flags = frame.keyFrame ? AV_PKT_FLAG_KEY : 0;
    const int written = av_write_frame(state_->format.get(), packet);
    // The borrowed pointer is not kept in the reused packet past this call.
    packet->data = nullptr;
    packet->size = 0;
    if (written < 0) throw AvFailure(written, AvErrorText(written));
    ++info_.frames;
    // Taken from the segment clock, not from wallUtcMs, so endUtcMs matches the last stamp in the
    // file.
    info_.endUtcMs = state_->firstWallMs + at;
    const std::int64_t position = avio_tell(state_->format->pb);
    // A non-positive position leaves the last known size.
    if (position > 0) info_.bytes = position;
    return true;
  } catch (const AvFailure& e) {
    diskFull_ = IsDiskFull(e.code);
    errorText = std::string("SegmentWrite exception: ") + e.what();
    return false;
  } catch (const std::exception& e) {
    diskFull_ = false;
    errorText = std::string("SegmentWrite exception: ") + e.what();
    return false;
  }
}

bool SegmentWriter::Close(std::string& errorText) {
  errorText.clear();
  if (!state_) return true;
  // Moved out first, so the writer counts as closed even when the trailer fails; the context is
  // freed when this local goes.
  std::unique_ptr<State> state = std::move(state_);
  AVFormatContext* format = state->format.get();
  const int trailer = av_write_trailer(format);
  // Closing goes ahead after a trailer failure, so the file handle is released either way.
  if (format->pb) {
    avio_flush(format->pb);
    const std::int64_t size = avio_size(format->pb);
    if (size > 0) info_.bytes = size;
  }
  int closed = 0;
  if (format->pb) closed = avio_closep(&format->pb);
  if (trailer < 0 || closed < 0) {
    // A trailer error is reported ahead of a close error.
    diskFull_ = IsDiskFull(trailer < 0 ? trailer : closed);
    errorText = "SegmentClose exception: " + AvErrorText(trailer < 0 ? trailer : closed);
    return false;
  }
  return true;
}

}  // namespace vistrelon
