// Stream engine figures: JPEG cutting against a plain memchr scan of the same bytes (the
// limit of any scan), and decoding against libjpeg-turbo's own TurboJPEG decode.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/JpegCodec.h"
#include "engine/JpegCutter.h"

namespace {

using vistrelon::Image;

// A picture with detail everywhere, so that its JPEG is about as large as a camera's.
Image Noise(int w, int h, unsigned seed) {
  Image img;
  img.Allocate(w, h);
  unsigned s = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < img.stride; ++x) {
      s = s * 1103515245u + 12345u;
      img.Row(y)[x] = static_cast<std::uint8_t>(((x + y) & 0xC0) + ((s >> 16) & 0x3F));
    }
  return img;
}

std::vector<std::uint8_t> Jpeg(int w, int h, int quality) {
  std::vector<std::uint8_t> out;
  std::string error;
  vistrelon::EncodeJpeg(Noise(w, h, 7), quality, out, error);
  return out;
}

// Ten multipart parts of about 100 KB images.
const std::string& Stream() {
  static const std::string stream = [] {
    const auto jpeg = Jpeg(640, 480, 75);
    std::string s;
    for (int i = 0; i < 10; ++i) {
      s += "--boundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
           std::to_string(jpeg.size()) + "\r\n\r\n";
      s.append(jpeg.begin(), jpeg.end());
      s += "\r\n";
    }
    return s;
  }();
  return stream;
}

void BM_CutterIn1024ByteBlocks(benchmark::State& state) {
  const std::string& s = Stream();
  vistrelon::JpegCutter cutter;
  std::size_t images = 0;
  for (auto _ : state) {
    for (std::size_t off = 0; off < s.size(); off += 1024) {
      cutter.Append(reinterpret_cast<const std::uint8_t*>(s.data() + off),
                    std::min<std::size_t>(1024, s.size() - off));
      std::span<const std::uint8_t> image;
      while (cutter.Next(image)) ++images;
    }
  }
  if (images != 10 * static_cast<std::size_t>(state.iterations())) state.SkipWithError("wrong number of images");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_CutterIn1024ByteBlocks);

// The reference: find every FF byte of the same stream in the same blocks, doing nothing else.
void BM_MemchrScanIn1024ByteBlocks(benchmark::State& state) {
  const std::string& s = Stream();
  std::size_t hits = 0;
  for (auto _ : state) {
    for (std::size_t off = 0; off < s.size(); off += 1024) {
      const char* p = s.data() + off;
      const char* end = p + std::min<std::size_t>(1024, s.size() - off);
      while ((p = static_cast<const char*>(std::memchr(p, 0xFF, end - p))) != nullptr) {
        ++hits;
        ++p;
      }
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_MemchrScanIn1024ByteBlocks);

void BM_DecodeEngine(benchmark::State& state) {
  const auto jpeg = Jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 80);
  vistrelon::JpegDecoder decoder;
  Image image;
  std::string error;
  for (auto _ : state)
    if (!decoder.Decode(jpeg.data(), jpeg.size(), image, error)) state.SkipWithError("decode");
  state.counters["jpeg_kb"] = static_cast<double>(jpeg.size()) / 1024.0;
}
BENCHMARK(BM_DecodeEngine)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// The reference: TurboJPEG decoding the same image to the same 24-bit BGR with the same
// (accurate) DCT.
void BM_DecodeTurboJpeg(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto jpeg = Jpeg(w, h, 80);
  tjhandle tj = tjInitDecompress();
  std::vector<unsigned char> out(static_cast<std::size_t>(Image::StrideFor(w)) * h);
  for (auto _ : state)
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), out.data(), w, Image::StrideFor(w), h,
                      TJPF_BGR, TJFLAG_ACCURATEDCT) != 0)
      state.SkipWithError("tjDecompress2");
  tjDestroy(tj);
}
BENCHMARK(BM_DecodeTurboJpeg)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
