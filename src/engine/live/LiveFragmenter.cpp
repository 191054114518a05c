#include "engine/live/LiveFragmenter.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/live/NalUnits.h"

namespace vistrelon {

namespace {

// A step of the camera's clock that disagrees with the arrivals by more than this is a jump
// or a restart of its counter, not its pacing.
constexpr std::int64_t kMaxClockDisagreementUs = 1000000;
// The first fragment's duration when the stream states no rate: 25 frames a second.
constexpr std::uint32_t kDefaultDurationTicks = kLiveTimescale / 25;
// A stall of the camera or the network is no frame's length: it would stretch the buffered
// range past what the page has.
constexpr std::uint64_t kMaxDurationTicks = kLiveTimescale;
// The configuration record's limits.
constexpr std::size_t kMaxSps = 31;
constexpr std::size_t kMaxPps = 255;
constexpr std::size_t kMaxParameterSetBytes = 65535;

std::uint64_t TicksFromUs(std::int64_t us) {
  return static_cast<std::uint64_t>(us) * 9 / 100;
}

// The parameter sets of a stream checked against the configuration record's limits, the first
// SPS read for the sample entry.
bool CheckSets(AvcParameterSets& sets, std::string& error) {
  if (sets.sps.empty()) {
    error = "no sequence parameter set";
    return false;
  }
  if (sets.pps.empty()) {
    error = "no picture parameter set";
    return false;
  }
  if (sets.sps.size() > kMaxSps || sets.pps.size() > kMaxPps) {
    error = "too many parameter sets";
    return false;
  }
  for (const auto* list : {&sets.sps, &sets.pps})
    for (const std::string& unit : *list)
      if (unit.size() > kMaxParameterSetBytes) {
        error = "a parameter set of " + std::to_string(unit.size()) + " bytes is too large";
        return false;
      }
  for (std::size_t i = 0; i < sets.sps.size(); ++i) {
    H264Sps sps;
    const std::string& unit = sets.sps[i];
    if (!ReadH264Sps(NalUnit{reinterpret_cast<const std::uint8_t*>(unit.data()), unit.size()}, sps,
                     error))
      return false;
    if (i == 0) sets.first = sps;
  }
  return true;
}

// The parameter sets a frame carries, each kind only once (some cameras repeat them).
void Collect(const std::vector<NalUnit>& units, AvcParameterSets& sets) {
  for (const NalUnit& unit : units) {
    std::vector<std::string>* list = unit.Type() == kH264Sps   ? &sets.sps
                                     : unit.Type() == kH264Pps ? &sets.pps
                                                               : nullptr;
    if (!list) continue;
    std::string bytes(reinterpret_cast<const char*>(unit.data), unit.size);
    bool known = false;
    for (const std::string& have : *list) known = known || have == bytes;
    if (!known) list->push_back(std::move(bytes));
  }
}

std::string MimeType(const H264Sps& sps) {
  return "video/mp4; codecs=\"" + AvcCodecName(sps) + "\"";
}

}  // namespace

bool LiveFragmenter::SetParameterSets(const std::uint8_t* data, std::size_t size,
                                      std::string& error) {
  std::vector<NalUnit> units;
  if (!SplitNalUnits(data, size, units, error)) {
    error = "the declared parameter sets: " + error;
    return false;
  }
  AvcParameterSets sets;
  Collect(units, sets);
  if (!CheckSets(sets, error)) {
    error = "the declared parameter sets: " + error;
    return false;
  }
  declared_ = std::move(sets);
  haveDeclared_ = true;
  return true;
}

void LiveFragmenter::Restart() {
  waitForKey_ = true;
  restarted_ = true;
  lastTimestampUs_ = -1;
}

std::uint64_t LiveFragmenter::NextDecodeTime(const EncodedFrame& frame, std::int64_t arrivalUs) {
  if (!started_) return 0;
  const std::int64_t arrivalStep = arrivalUs - lastArrivalUs_;
  std::int64_t step = 0;
  if (frame.timestampUs >= 0 && lastTimestampUs_ >= 0 && frame.timestampUs > lastTimestampUs_ &&
      std::llabs((frame.timestampUs - lastTimestampUs_) - arrivalStep) <= kMaxClockDisagreementUs)
    step = frame.timestampUs - lastTimestampUs_;
  else if (arrivalStep > 0)
    step = arrivalStep;
  else  // the wall clock went back, or frames came at once: the last pace
    step = static_cast<std::int64_t>(lastDuration_) * 100 / 9;
  decodeUs_ += step;
  std::uint64_t ticks = TicksFromUs(decodeUs_);
  if (ticks <= lastTicks_) {
    // Decode times must grow; the microseconds follow so that later steps add up again.
    ticks = lastTicks_ + 1;
    decodeUs_ = static_cast<std::int64_t>((ticks * 100 + 8) / 9);
  }
  return ticks;
}

LiveFragmenter::Result LiveFragmenter::Feed(const EncodedFrame& frame, std::int64_t arrivalUs,
                                            LiveFragment& fragment, std::string& error) {
  error.clear();
  auto refuse = [&](const std::string& why) {
    error = why;
    waitForKey_ = true;
    return Result::Refused;
  };
  if (frame.codec != "H264")
    return refuse("frames of codec \"" + frame.codec + "\" are not streamed live");
  std::vector<NalUnit> units;
  if (!SplitNalUnits(frame.data, frame.size, units, error)) return refuse(error);

  AvcParameterSets inBand;
  Collect(units, inBand);
  bool idr = false;
  std::vector<std::string_view> sample;
  sample.reserve(units.size());
  for (const NalUnit& unit : units) {
    const int type = unit.Type();
    if (type == kH264Idr) idr = true;
    // The initialisation segment carries the parameter sets; delimiters mean nothing in MP4.
    if (type == kH264Sps || type == kH264Pps || type == kH264Aud) continue;
    sample.emplace_back(reinterpret_cast<const char*>(unit.data), unit.size);
  }

  if (sample.empty()) {
    // Parameter sets sent as a frame of their own: the next key frame's.
    if (inBand.sps.empty() && inBand.pps.empty()) return refuse("the frame holds no picture");
    if (!CheckSets(inBand, error)) return refuse(error);
    declared_ = std::move(inBand);
    haveDeclared_ = true;
    error = "parameter sets without a picture";
    return Result::Waiting;
  }

  const bool key = frame.keyFrame || idr;
  if (!key) {
    if (waitForKey_) {
      error = "waiting for a key frame";
      return Result::Waiting;
    }
    if ((!inBand.sps.empty() && inBand.sps != sets_.sps) ||
        (!inBand.pps.empty() && inBand.pps != sets_.pps))
      return refuse("the parameter sets changed without a key frame");
  } else {
    // The key frame's own parameter sets, else those it follows, else the declared ones.
    AvcParameterSets sets = std::move(inBand);
    const AvcParameterSets* before = init_ ? &sets_ : haveDeclared_ ? &declared_ : nullptr;
    if (sets.sps.empty() && before) sets.sps = before->sps;
    if (sets.pps.empty() && before) sets.pps = before->pps;
    if (sets.sps.empty() && sets.pps.empty())
      return refuse("a key frame without parameter sets, and none were declared");
    if (!CheckSets(sets, error)) return refuse(error);
    if (!init_ || !(sets == sets_)) {
      auto init = std::make_shared<LiveInit>();
      init->bytes = std::make_shared<const std::string>(AvcInitSegment(sets));
      init->mimeType = MimeType(sets.first);
      init->width = sets.first.width;
      init->height = sets.first.height;
      init_ = std::move(init);
      sets_ = std::move(sets);
    }
    waitForKey_ = false;
  }

  const std::uint64_t ticks = NextDecodeTime(frame, arrivalUs);
  std::uint32_t duration = kDefaultDurationTicks;
  if (started_ && restarted_)
    duration = lastDuration_;
  else if (started_)
    duration = static_cast<std::uint32_t>(std::min(ticks - lastTicks_, kMaxDurationTicks));
  else if (frame.rateNum > 0 && frame.rateDen > 0)
    duration = static_cast<std::uint32_t>(
        std::max<std::int64_t>(1, std::int64_t{kLiveTimescale} * frame.rateDen / frame.rateNum));

  FragmentSample s;
  s.sequence = sequence_ + 1;
  s.decodeTime = ticks;
  s.duration = duration;
  s.sync = key;
  s.arrivalNtp = NtpFromUnixMicroseconds(arrivalUs);
  s.units = &sample;
  std::shared_ptr<const std::string> bytes;
  try {
    bytes = std::make_shared<const std::string>(MediaFragment(s));
  } catch (const std::length_error& e) {
    return refuse(e.what());
  }

  ++sequence_;
  started_ = true;
  restarted_ = false;
  lastTicks_ = ticks;
  lastDuration_ = duration;
  lastTimestampUs_ = frame.timestampUs;
  lastArrivalUs_ = arrivalUs;

  fragment = LiveFragment{};
  fragment.init = init_;
  fragment.bytes = std::move(bytes);
  fragment.keyFrame = key;
  fragment.sequence = s.sequence;
  fragment.decodeTime = ticks;
  fragment.duration = duration;
  fragment.arrivalUs = arrivalUs;
  return Result::Fragment;
}

}  // namespace vistrelon
