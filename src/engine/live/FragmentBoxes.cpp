#include "engine/live/FragmentBoxes.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

#include "engine/live/BoxWriter.h"

namespace vistrelon {

namespace {

constexpr std::uint32_t kTrackId = 1;
// Seconds from 1900 (NTP's era) to 1970.
constexpr std::uint64_t kNtpUnixOffset = 2208988800ULL;

// Sample flags: a key frame depends on nothing; any other frame depends on others and is no
// place to start.
constexpr std::uint32_t kSyncSampleFlags = 0x02000000;
constexpr std::uint32_t kNonSyncSampleFlags = 0x01010000;

void Matrix(BoxWriter& w) {
  static const std::uint32_t unity[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (std::uint32_t v : unity) w.U32(v);
}

const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

void AvcConfiguration(BoxWriter& w, const AvcParameterSets& sets) {
  const H264Sps& sps = sets.first;
  w.Begin("avcC");
  w.U8(1);  // configuration version
  w.U8(static_cast<std::uint32_t>(sps.profileIdc));
  w.U8(static_cast<std::uint32_t>(sps.constraintFlags));
  w.U8(static_cast<std::uint32_t>(sps.levelIdc));
  w.U8(0xFC | 3);  // four-byte NAL unit lengths
  w.U8(0xE0 | static_cast<std::uint32_t>(sets.sps.size()));
  for (const std::string& unit : sets.sps) {
    w.U16(static_cast<std::uint32_t>(unit.size()));
    w.Bytes(Bytes(unit), unit.size());
  }
  w.U8(static_cast<std::uint32_t>(sets.pps.size()));
  for (const std::string& unit : sets.pps) {
    w.U16(static_cast<std::uint32_t>(unit.size()));
    w.Bytes(Bytes(unit), unit.size());
  }
  if (sps.HighProfileFamily()) {
    w.U8(0xFC | static_cast<std::uint32_t>(sps.chromaFormatIdc));
    w.U8(0xF8 | static_cast<std::uint32_t>(sps.bitDepthLumaMinus8));
    w.U8(0xF8 | static_cast<std::uint32_t>(sps.bitDepthChromaMinus8));
    w.U8(0);  // no SPS extensions
  }
  w.End();
}

void SampleEntry(BoxWriter& w, const AvcParameterSets& sets) {
  w.Begin("avc1");
  w.Zeros(6);
  w.U16(1);  // data reference index
  w.Zeros(16);
  w.U16(static_cast<std::uint32_t>(sets.first.width));
  w.U16(static_cast<std::uint32_t>(sets.first.height));
  w.U32(0x00480000);  // 72 dpi
  w.U32(0x00480000);
  w.U32(0);
  w.U16(1);     // frames per sample
  w.Zeros(32);  // compressor name
  w.U16(0x0018);
  w.U16(0xFFFF);
  AvcConfiguration(w, sets);
  w.End();
}

void SampleTable(BoxWriter& w, const AvcParameterSets& sets) {
  w.Begin("stbl");
  w.BeginFull("stsd", 0, 0);
  w.U32(1);
  SampleEntry(w, sets);
  w.End();
  // The samples are all in the fragments.
  w.BeginFull("stts", 0, 0);
  w.U32(0);
  w.End();
  w.BeginFull("stsc", 0, 0);
  w.U32(0);
  w.End();
  w.BeginFull("stsz", 0, 0);
  w.U32(0);
  w.U32(0);
  w.End();
  w.BeginFull("stco", 0, 0);
  w.U32(0);
  w.End();
  w.End();
}

void Track(BoxWriter& w, const AvcParameterSets& sets) {
  w.Begin("trak");
  w.BeginFull("tkhd", 0, 0x3);  // enabled, in the presentation
  w.U32(0);                     // creation and modification times
  w.U32(0);
  w.U32(kTrackId);
  w.U32(0);
  w.U32(0);  // duration: unknown, the fragments tell
  w.Zeros(8);
  w.U16(0);  // layer
  w.U16(0);  // alternate group
  w.U16(0);  // volume
  w.U16(0);
  Matrix(w);
  w.U32(static_cast<std::uint32_t>(sets.first.width) << 16);
  w.U32(static_cast<std::uint32_t>(sets.first.height) << 16);
  w.End();

  w.Begin("mdia");
  w.BeginFull("mdhd", 0, 0);
  w.U32(0);
  w.U32(0);
  w.U32(kLiveTimescale);
  w.U32(0);
  w.U16(0x55C4);  // "und"
  w.U16(0);
  w.End();
  w.BeginFull("hdlr", 0, 0);
  w.U32(0);
  w.FourCc("vide");
  w.Zeros(12);
  static const char name[] = "Vistrelon live";
  w.Bytes(reinterpret_cast<const std::uint8_t*>(name), sizeof name);  // with its NUL
  w.End();
  w.Begin("minf");
  w.BeginFull("vmhd", 0, 1);
  w.Zeros(8);
  w.End();
  w.Begin("dinf");
  w.BeginFull("dref", 0, 0);
  w.U32(1);
  w.BeginFull("url ", 0, 1);  // the media is in this file
  w.End();
  w.End();
  w.End();
  SampleTable(w, sets);
  w.End();  // minf
  w.End();  // mdia
  w.End();  // trak
}

}  // namespace

std::string AvcCodecName(const H264Sps& sps) {
  char name[16];
  std::snprintf(name, sizeof name, "avc1.%02X%02X%02X", sps.profileIdc & 0xFF,
                sps.constraintFlags & 0xFF, sps.levelIdc & 0xFF);
  return name;
}

std::string AvcInitSegment(const AvcParameterSets& sets) {
  if (sets.sps.empty() || sets.sps.size() > 31 || sets.pps.empty() || sets.pps.size() > 255)
    throw std::invalid_argument("AvcInitSegment: parameter sets out of range");
  BoxWriter w(1024);
  w.Begin("ftyp");
  w.FourCc("iso5");
  w.U32(512);
  w.FourCc("iso5");
  w.FourCc("iso6");
  w.FourCc("avc1");
  w.FourCc("mp41");
  w.End();

  w.Begin("moov");
  w.BeginFull("mvhd", 0, 0);
  w.U32(0);
  w.U32(0);
  w.U32(1000);  // the movie's own timescale; it has no duration
  w.U32(0);
  w.U32(0x00010000);  // rate 1.0
  w.U16(0x0100);      // volume 1.0
  w.Zeros(10);
  Matrix(w);
  w.Zeros(24);
  w.U32(kTrackId + 1);  // next track
  w.End();
  Track(w, sets);
  w.Begin("mvex");
  w.BeginFull("trex", 0, 0);
  w.U32(kTrackId);
  w.U32(1);  // sample description
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.End();
  w.End();
  w.End();  // moov
  return w.Take();
}

std::string MediaFragment(const FragmentSample& sample) {
  std::uint64_t payload = 0;
  for (std::string_view unit : *sample.units) payload += 4 + unit.size();
  if (payload > std::numeric_limits<std::uint32_t>::max() - 1024)
    throw std::length_error("MediaFragment: the frame is too large");

  BoxWriter w(static_cast<std::size_t>(payload) + 256);
  // The frame's arrival here against its decode time.
  w.BeginFull("prft", 1, 0);
  w.U32(kTrackId);
  w.U64(sample.arrivalNtp);
  w.U64(sample.decodeTime);
  w.End();

  const std::size_t moofStart = w.Size();
  w.Begin("moof");
  w.BeginFull("mfhd", 0, 0);
  w.U32(sample.sequence);
  w.End();
  w.Begin("traf");
  w.BeginFull("tfhd", 0, 0x020000);  // offsets count from the moof
  w.U32(kTrackId);
  w.End();
  w.BeginFull("tfdt", 1, 0);
  w.U64(sample.decodeTime);
  w.End();
  // data offset, and each sample's duration, size and flags
  w.BeginFull("trun", 0, 0x000001 | 0x000100 | 0x000200 | 0x000400);
  w.U32(1);
  const std::size_t dataOffsetAt = w.Size();
  w.U32(0);
  w.U32(sample.duration);
  w.U32(static_cast<std::uint32_t>(payload));
  w.U32(sample.sync ? kSyncSampleFlags : kNonSyncSampleFlags);
  w.End();
  w.End();  // traf
  w.End();  // moof
  // The sample begins right after the mdat's header.
  w.PatchU32(dataOffsetAt, static_cast<std::uint32_t>(w.Size() - moofStart + 8));

  w.Begin("mdat");
  for (std::string_view unit : *sample.units) {
    w.U32(static_cast<std::uint32_t>(unit.size()));
    w.Bytes(reinterpret_cast<const std::uint8_t*>(unit.data()), unit.size());
  }
  w.End();
  return w.Take();
}

std::uint64_t NtpFromUnixMicroseconds(std::int64_t us) {
  if (us < 0) us = 0;
  const std::uint64_t seconds = static_cast<std::uint64_t>(us / 1000000) + kNtpUnixOffset;
  const std::uint64_t micros = static_cast<std::uint64_t>(us % 1000000);
  // The fraction rounded, so that a reader rounding back gets the microsecond again.
  return (seconds << 32) | (((micros << 32) + 500000) / 1000000);
}

}  // namespace vistrelon
