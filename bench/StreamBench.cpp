// Stream engine figures: JPEG cutting against a plain memchr scan of the same bytes (the
// limit of any scan), and decoding (full size and scaled, 24- and 32-bit) against
// libjpeg-turbo's own TurboJPEG decode.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "camsim/CameraLikePicture.h"
#include "engine/codec/JpegCodec.h"
#include "engine/codec/JpegCutter.h"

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
  if (images != 10 * static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("wrong number of images");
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
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), out.data(), w, Image::StrideFor(w), h, TJPF_BGR,
                      TJFLAG_ACCURATEDCT) != 0)
      state.SkipWithError("tjDecompress2");
  tjDestroy(tj);
}
BENCHMARK(BM_DecodeTurboJpeg)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Four camera-like 1920 x 1080 pictures (texture, motion, sensor noise; about 450 KB each),
// decoded in turn as a camera's frames are. BENCH_CAMERA_FRAMES names a file of concatenated
// 1920 x 1080 JPEGs to decode instead: the live viewing benchmark passes the pictures its
// cameras serve, so that the reference decodes exactly what the viewer decoded.
const std::vector<std::string>& CameraPictures() {
  static const std::vector<std::string> pictures = [] {
    const char* file = std::getenv("BENCH_CAMERA_FRAMES");
    if (!file || !*file) return camsim::MakeCameraLikeJpegs(1920, 1080, 4, 85);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vistrelon::JpegCutter cutter(bytes.size() + 1);
    cutter.Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::vector<std::string> cut;
    std::span<const std::uint8_t> jpeg;
    while (cutter.Next(jpeg)) cut.emplace_back(jpeg.begin(), jpeg.end());
    if (cut.empty()) {
      std::fprintf(stderr, "bench_stream: no JPEG in %s\n", file);
      std::exit(2);
    }
    return cut;
  }();
  return pictures;
}

// Arguments: the scale's numerator over 8, and the pixel format (24 or 32 bits). The engine
// uses 1/8, 1/4, 1/2 and full size only; the reference also runs the scales between, to show
// what they would cost.
void EngineScales(benchmark::internal::Benchmark* b) {
  for (int bits : {24, 32})
    for (int scale : {1, 2, 4, 8}) b->Args({scale, bits});
  b->Unit(benchmark::kMillisecond);
}
void AllScales(benchmark::internal::Benchmark* b) {
  EngineScales(b);
  for (int scale : {3, 5, 6, 7}) b->Args({scale, 24});
}

// The engine's decoder asked for the smallest size that the scale just covers.
void BM_DecodeCameraEngine(benchmark::State& state) {
  const auto& pictures = CameraPictures();
  const int scale = static_cast<int>(state.range(0));
  vistrelon::JpegDecoder decoder;
  decoder.SetWantedSize((1920 * scale + 7) / 8, (1080 * scale + 7) / 8);
  decoder.SetPixelFormat(state.range(1) == 32 ? vistrelon::PixelFormat::kBgrx32
                                              : vistrelon::PixelFormat::kBgr24);
  Image image;
  std::string error;
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const std::string& jpeg = pictures[i++ % pictures.size()];
    bytes += jpeg.size();
    if (!decoder.Decode(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(), image,
                        error))
      state.SkipWithError("decode");
  }
  if (image.width != (1920 * scale + 7) / 8) state.SkipWithError("wrong scale");
  state.counters["jpeg_kb"] = static_cast<double>(bytes) / 1024.0 / state.iterations();
}
BENCHMARK(BM_DecodeCameraEngine)->Apply(EngineScales);

// The reference: TurboJPEG decoding the same pictures at the same scale into the same pixel
// format with the same (accurate) DCT.
void BM_DecodeCameraTurboJpeg(benchmark::State& state) {
  const auto& pictures = CameraPictures();
  const int scale = static_cast<int>(state.range(0));
  const int w = (1920 * scale + 7) / 8, h = (1080 * scale + 7) / 8;
  const bool bgrx = state.range(1) == 32;
  const int pitch = bgrx ? 4 * w : Image::StrideFor(w);
  tjhandle tj = tjInitDecompress();
  std::vector<unsigned char> out(static_cast<std::size_t>(pitch) * h);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& jpeg = pictures[i++ % pictures.size()];
    if (tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                      out.data(), w, pitch, h, bgrx ? TJPF_BGRX : TJPF_BGR,
                      TJFLAG_ACCURATEDCT) != 0)
      state.SkipWithError("tjDecompress2");
  }
  tjDestroy(tj);
}
BENCHMARK(BM_DecodeCameraTurboJpeg)->Apply(AllScales);

}  // namespace

BENCHMARK_MAIN();
