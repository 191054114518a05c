/*
 * Builds H.264 test clips and reads back what the live fragmenter writes. EncodeClip runs ffmpeg
 * with libx264, reads the raw Annex B file and cuts it at each access unit delimiter into
 * ClipFrames, marking key frames with ScanAnnexB. H264Frame wraps a ClipFrame as an EncodedFrame
 * that points into the frame's bytes. ReadFragments walks the top-level boxes with Boxes and Find,
 * pairing each prft with the moof that follows it. ProbeFile runs ffprobe twice, once for stream
 * fields and once for per-packet times and flags, and gathers any line it cannot read into errors.
 */
#include "engine/live/LiveClips.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/codec/AnnexB.h"
#include "support/TestSupport.h"

namespace livetest {

namespace {

// True where a three-byte start code is followed by a NAL header of type 9, an access unit
// delimiter; the length check runs first so s[i + 3] is never read past the end.
bool AudAt(const std::string& s, std::size_t i) {
  return i + 4 <= s.size() && s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && (s[i + 3] & 0x1F) == 9;
}

// Big-endian unsigned read with no bounds check, so callers must keep at + bytes within s; for
// example, bytes 00 00 01 20 give 288.
std::uint64_t Be(const std::string& s, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}

// content is start + 8 and end is start + size, since only the 32-bit size form is read.
struct Box {
  std::string type;
  std::size_t start = 0;    // of the box
  std::size_t content = 0;  // after size and type
  std::size_t end = 0;
};

// The boxes in [from, to); false when one reaches past to.
bool Boxes(const std::string& s, std::size_t from, std::size_t to, std::vector<Box>& boxes) {
  boxes.clear();
  while (from < to) {
    if (to - from < 8) return false;
    const std::uint64_t size = Be(s, from, 4);
    // A size under 8 is refused, which also keeps a zero size from leaving from where it is
    // forever.
    if (size < 8 || size > to - from) return false;
    boxes.push_back(Box{s.substr(from + 4, 4), from, from + 8, from + size});
    from += size;
  }
  return true;
}

const Box* Find(const std::vector<Box>& boxes, const std::string& type) {
  for (const Box& b : boxes)
    if (b.type == type) return &b;
  return nullptr;
}

}  // namespace

std::vector<ClipFrame> EncodeClip(const std::string& folder, const std::string& size,
                                  const std::string& profile, const std::string& level, int frames,
                                  int keyInterval) {
  const std::string out = folder + "clip-" + size + "-" + profile + ".264";
  std::string output;
  const int status = testsupport::RunCommand({"ffmpeg",
                                              "-v",
                                              "error",
                                              "-y",
                                              "-f",
                                              "lavfi",
                                              "-i",
                                              "testsrc2=size=" + size + ":rate=25",
                                              "-frames:v",
                                              std::to_string(frames),
                                              "-pix_fmt",
                                              "yuv420p",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "veryfast",
                                              "-profile:v",
                                              profile,
                                              "-level:v",
                                              level,
                                              "-bf",
                                              "0",
                                              "-g",
                                              std::to_string(keyInterval),
                                              "-x264-params",
                                              "aud=1",
                                              "-bsf:v",
                                              "h264_mp4toannexb",
                                              "-f",
                                              "h264",
                                              out},
                                             output);
  EXPECT_EQ(status, 0) << output;
  const std::string s = testsupport::ReadFile(out);
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i + 4 <= s.size(); ++i)
    if (AudAt(s, i)) cuts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
  // The file's end closes the last frame; any bytes before the first delimiter belong to no frame.
  cuts.push_back(s.size());
  std::vector<ClipFrame> clip;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    ClipFrame f;
    f.bytes.assign(s.begin() + static_cast<std::ptrdiff_t>(cuts[k]),
                   s.begin() + static_cast<std::ptrdiff_t>(cuts[k + 1]));
    f.key = vistrelon::ScanAnnexB(f.bytes.data(), f.bytes.size(), false).randomAccess;
    clip.push_back(std::move(f));
  }
  // With aud=1 every frame opens with a delimiter, so the cuts should match the frame count
  // exactly.
  EXPECT_EQ(clip.size(), static_cast<std::size_t>(frames)) << "frames cut from " << out;
  return clip;
}

vistrelon::EncodedFrame H264Frame(const ClipFrame& frame, std::int64_t timestampUs) {
  vistrelon::EncodedFrame f;
  f.codec = "H264";
  // The frame borrows the ClipFrame's buffer, which must outlive it and not be resized.
  f.data = frame.bytes.data();
  f.size = frame.bytes.size();
  f.keyFrame = frame.key;
  f.timestampUs = timestampUs;
  return f;
}

std::vector<ReadFragment> ReadFragments(const std::string& bytes, std::vector<std::string>* types) {
  std::vector<ReadFragment> fragments;
  std::vector<Box> top;
  if (!Boxes(bytes, 0, bytes.size(), top)) {
    ADD_FAILURE() << "a top-level box reaches past the end";
    return fragments;
  }
  for (const Box& b : top) {
    if (types) types->push_back(b.type);
    if (b.type == "prft") {
      ReadFragment f;
      // Version 1 is 8 header bytes, 4 of version and flags, 4 of track id, then 64-bit NTP and
      // media times, which is why the reads below start at content + 8 and + 16.
      EXPECT_EQ(b.end - b.start, 32u) << "prft of version 1";
      EXPECT_EQ(bytes[b.content], 1) << "prft version";
      f.prftNtp = Be(bytes, b.content + 8, 8);
      f.prftMediaTime = Be(bytes, b.content + 16, 8);
      fragments.push_back(f);
    } else if (b.type == "moof") {
      if (fragments.empty()) {
        ADD_FAILURE() << "a moof without its prft";
        continue;
      }
      // A moof completes the fragment opened by the latest prft.
      ReadFragment& f = fragments.back();
      std::vector<Box> moof, traf;
      if (!Boxes(bytes, b.content, b.end, moof)) {
        ADD_FAILURE() << "a box of the moof reaches past it";
        continue;
      }
      const Box* mfhd = Find(moof, "mfhd");
      const Box* trafBox = Find(moof, "traf");
      if (!mfhd || !trafBox || !Boxes(bytes, trafBox->content, trafBox->end, traf)) {
        ADD_FAILURE() << "a moof without mfhd or a readable traf";
        continue;
      }
      // mfhd holds 4 bytes of version and flags, then the sequence number.
      f.sequence = static_cast<std::uint32_t>(Be(bytes, mfhd->content + 4, 4));
      const Box* tfdt = Find(traf, "tfdt");
      const Box* trun = Find(traf, "trun");
      if (!tfdt || !trun || bytes[tfdt->content] != 1) {
        ADD_FAILURE() << "a traf without tfdt of version 1 or trun";
        continue;
      }
      // In version 1 the 64-bit decode time follows the 4 bytes of version and flags.
      f.tfdt = Be(bytes, tfdt->content + 4, 8);
      // trun: version and flags, one sample, data offset, then duration, size, flags
      EXPECT_EQ(Be(bytes, trun->content + 4, 4), 1u) << "samples in the trun";
      f.duration = static_cast<std::uint32_t>(Be(bytes, trun->content + 12, 4));
      f.sampleFlags = static_cast<std::uint32_t>(Be(bytes, trun->content + 20, 4));
    }
  }
  return fragments;
}

std::int64_t UnixMicrosecondsFromNtp(std::uint64_t ntp) {
  // NTP seconds count from 1900; 2208988800 seconds separate 1900 from 1970.
  const std::int64_t seconds = static_cast<std::int64_t>(ntp >> 32) - 2208988800LL;
  const std::uint64_t fraction = ntp & 0xFFFFFFFFu;
  // The fraction is in units of 2^-32 s; adding 2^31 before the shift rounds to the nearest
  // microsecond, so 0x80000000 gives 500000 µs.
  return seconds * 1000000 + static_cast<std::int64_t>((fraction * 1000000 + (1ULL << 31)) >> 32);
}

Probe ProbeFile(const std::string& path) {
  Probe p;
  std::string out;
  // The exit status is not checked; a failed run shows up as empty fields, as errors, or as
  // decodedFrames left at -1.
  testsupport::RunCommand(
      {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,profile,width,height,time_base,nb_read_frames", "-of", "default=nw=1",
       path},
      out);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    // Lines without '=' and unknown keys go to errors, so any message ffprobe prints at -v error
    // makes errors non-empty.
    if (eq == std::string::npos) {
      p.errors += line + "\n";
      continue;
    }
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_name")
      p.codec = value;
    else if (key == "profile")
      p.profile = value;
    else if (key == "width")
      p.width = std::atoi(value.c_str());
    else if (key == "height")
      p.height = std::atoi(value.c_str());
    else if (key == "time_base")
      p.timeBase = value;
    else if (key == "nb_read_frames")
      p.decodedFrames = std::atol(value.c_str());
    else
      p.errors += line + "\n";
  }
  // csv=p=0 prints one line per packet such as "3600,3600,K__", read below as dts, duration and
  // flags.
  testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "packet=dts,duration,flags", "-of", "csv=p=0", path},
                          out);
  std::istringstream packets(out);
  for (std::string line; std::getline(packets, line);) {
    ProbedPacket packet;
    char flags[8] = {};
    // %7s stops at seven characters so flags keeps its terminator; a line with a missing or
    // non-numeric field fails the count and goes to errors.
    if (std::sscanf(line.c_str(), "%ld,%ld,%7s", &packet.dts, &packet.duration, flags) != 3) {
      p.errors += line + "\n";
      continue;
    }
    // Only the first flag character is checked; K marks a key packet.
    packet.key = flags[0] == 'K';
    p.packets.push_back(packet);
  }
  return p;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode writes the bytes unchanged; a failed open or write is not reported.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace livetest
