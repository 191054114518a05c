// One camera's H.264 frames remuxed, without decoding, into fragmented MP4 for a browser's
// Media Source: an initialisation segment from the parameter sets, then one media fragment per
// frame, each led by a producer reference time box holding the frame's wall-clock arrival.
//
// A fragment goes out as soon as its frame arrives: its duration is the gap before it (the
// next frame's gap is not known yet, and waiting for it would delay the picture by a frame),
// at most a second.
// Decode times follow the camera's time stamps while each step between them agrees with the
// step between the arrivals within a second, else the arrivals; they only grow, also across a
// new initialisation segment and a restart, so the page can keep appending to one buffer.
// Frames are refused, never trusted: every length and field read from them is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/EncodedFrame.h"
#include "engine/live/FragmentBoxes.h"
#include "engine/live/LiveFragment.h"

namespace vistrelon {

class LiveFragmenter {
 public:
  enum class Result {
    Fragment,  // the frame's fragment is made
    Waiting,   // not streamed: the stream waits for a key frame (a start, after a refusal)
    Refused,   // malformed or unusable; the stream waits for the next key frame
  };

  LiveFragmenter() = default;

  // Parameter sets the stream declared apart from its frames (the RTSP session description),
  // as SPS and PPS NAL units in Annex B or behind four-byte lengths: used by key frames that
  // bring none. False with the reason when they are malformed.
  bool SetParameterSets(const std::uint8_t* data, std::size_t size, std::string& error);

  // One frame as the camera sent it ("H264"; Annex B or four-byte lengths) and the wall-clock
  // time it arrived, in microseconds since 1970 UTC. On Fragment, fragment holds it (and
  // fragment.init is new when the parameter sets changed); otherwise error says why not.
  Result Feed(const EncodedFrame& frame, std::int64_t arrivalUs, LiveFragment& fragment,
              std::string& error);

  // The connection to the camera broke: the next fragment begins at a key frame, its decode
  // time following on by the wall clock.
  void Restart();

  // The current initialisation segment; null before the first key frame.
  std::shared_ptr<const LiveInit> Init() const { return init_; }

 private:
  std::uint64_t NextDecodeTime(const EncodedFrame& frame, std::int64_t arrivalUs);

  AvcParameterSets sets_;      // those of init_
  AvcParameterSets declared_;  // from SetParameterSets or a frame of parameter sets alone
  bool haveDeclared_ = false;
  std::shared_ptr<const LiveInit> init_;
  bool waitForKey_ = true;

  std::uint32_t sequence_ = 0;
  bool started_ = false;    // a fragment was made
  bool restarted_ = false;  // and the connection broke since
  std::uint64_t lastTicks_ = 0;
  std::uint32_t lastDuration_ = 0;
  std::int64_t lastTimestampUs_ = -1;  // the camera's, -1 when it cannot be followed on from
  std::int64_t lastArrivalUs_ = 0;
  std::int64_t decodeUs_ = 0;  // the decode time in microseconds, kept to avoid rounding drift
};

}  // namespace vistrelon
