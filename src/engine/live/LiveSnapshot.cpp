/*
 * Makes one JPEG from what the channel holds when asked, with a PictureCoder of its own for this
 * call. Fragments come first: each one's mdat payload is decoded with the avcC record of its own
 * initialisation segment. The channel's frames are read only when there are no fragments. A frame
 * that fails does not stop the rest, and Drain takes what the decoder holds back before the
 * full-size encode.
 */
#include "engine/live/LiveSnapshot.h"

#include <cstdint>
#include <string_view>

#include "engine/live/PictureCoder.h"

namespace vistrelon {

namespace {

std::uint32_t Be32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// The payload of the top-level box of that type; empty when there is none.
std::string_view TopBox(std::string_view bytes, std::string_view type) {
  std::size_t at = 0;
  while (bytes.size() - at >= 8) {
    const std::uint32_t size = Be32(bytes, at);
    // Sizes 0 and 1 (box to the end, 64-bit size) are refused too, as is a box past the bytes'
    // end; for example, a 100-byte moof at 0 moves the search to 100.
    if (size < 8 || size > bytes.size() - at) return {};
    if (bytes.substr(at + 4, 4) == type) return bytes.substr(at + 8, size - 8);
    at += size;
  }
  return {};
}

// The avcC record inside an initialisation segment (which this program writes itself).
std::string_view AvcRecord(std::string_view init) {
  const std::size_t at = init.find("avcC");
  if (at == std::string_view::npos || at < 4) return {};
  const std::uint32_t size = Be32(init, at - 4);
  // For example, a 40-byte avcC box yields its 32-byte record.
  if (size < 8 || size > init.size() - (at - 4)) return {};
  return init.substr(at + 4, size - 8);
}

const std::uint8_t* Data(std::string_view bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

}  // namespace

LiveSnapshot::Result LiveSnapshot::Make(const LiveChannel& channel, ConversionSlots& slots,
                                        std::chrono::milliseconds wait, std::string& jpeg,
                                        std::string& problem) {
  problem.clear();
  const LiveRead fragments = channel.Read(0);
  const LiveFrames frames = fragments.fragments.empty() ? channel.ReadFrames(0) : LiveFrames{};
  if (fragments.fragments.empty() && frames.frames.empty()) return Result::NoPicture;
  // Taken only once there is something to decode.
  const auto slot = slots.Take(wait);
  if (!slot) return Result::Busy;
  PictureCoder coder;
  std::string frameProblem;
  for (const auto& fragment : fragments.fragments) {
    if (!fragment.bytes || !fragment.init || !fragment.init->bytes) continue;
    const std::string_view sample = TopBox(*fragment.bytes, "mdat");
    const std::string_view record = AvcRecord(*fragment.init->bytes);
    if (sample.empty() || record.empty()) continue;
    // The coder reopens its decoder only when this record differs from the last one it was given.
    coder.Decode("H264", Data(sample), sample.size(), frameProblem, std::string(record));
    // problem keeps the last failing frame's reason, as each Decode clears frameProblem first.
    if (!frameProblem.empty()) problem = frameProblem;
  }
  // Of whole pictures only the newest counts.
  const bool whole = !frames.frames.empty() && frames.frames.back()->codec == "MJPG";
  // For example, five MJPEG frames decode only index 4.
  for (std::size_t i = whole ? frames.frames.size() - 1 : 0; i < frames.frames.size(); ++i) {
    const LiveFrame& frame = *frames.frames[i];
    coder.Decode(frame.codec, Data(*frame.bytes), frame.bytes->size(), frameProblem);
    if (!frameProblem.empty()) problem = frameProblem;
  }
  coder.Drain();
  int width = 0, height = 0;
  if (!coder.HasPicture()) return Result::NoPicture;
  // Encode clears problem first, so a made picture returns no earlier frame's problem.
  if (!coder.Encode(0, jpeg, width, height, problem)) return Result::NoPicture;
  return Result::Made;
}

}  // namespace vistrelon
