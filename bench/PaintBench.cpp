// What painting one camera tile costs in each picture format the decoder can hand over, drawn
// the way the viewer frame draws it (QPainter::drawImage, default render hints) into a window
// surface's format (32-bit RGB, as the X11 and offscreen back buffers are). The reference is a
// plain memcpy of the tile's rows: the least any painting can cost.
// CPU times are the whole process's: Qt spreads large draws over its own pool threads.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

constexpr int kTileW = 320, kTileH = 250;  // a 4 x 4 tile on a 1280 x 1024 screen

// A window's back buffer; every paint goes into the same tile of it.
QImage& Surface() {
  static QImage surface(1280, 1024, QImage::Format_RGB32);
  return surface;
}

QImage Picture(int w, int h, QImage::Format format) {
  QImage picture(w, h, format);
  for (int y = 0; y < h; ++y) {
    uchar* row = picture.scanLine(y);
    for (qsizetype x = 0; x < picture.bytesPerLine(); ++x)
      row[x] = static_cast<uchar>((x * 7 + y * 13) ^ (x >> 3));
  }
  return picture;
}

// Arguments: the picture's width and height, and 24 (QImage::Format_BGR888: the engine's
// 24-bit B, G, R) or 32 (QImage::Format_RGB32: the engine's 32-bit B, G, R, X).
void BM_PaintTile(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const QImage picture =
      Picture(w, h, state.range(2) == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
  const QRect tile(320, 250, kTileW, kTileH);
  for (auto _ : state) {
    QPainter painter(&Surface());
    if (w == kTileW && h == kTileH)
      painter.drawImage(tile.topLeft(), picture);  // already the size it is shown at
    else
      painter.drawImage(tile, picture);  // stretched into the tile
  }
}
BENCHMARK(BM_PaintTile)
    ->Args({1920, 1080, 24})  // the full picture, as painted before scaled decoding
    ->Args({480, 270, 24})    // decoded at 1/4
    ->Args({480, 270, 32})
    ->Args({kTileW, kTileH, 24})  // already at the tile's size
    ->Args({kTileW, kTileH, 32})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The same stretched draws with smooth scaling, for a picture that looks better than nearest
// neighbour's.
void BM_PaintTileSmooth(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const QImage picture =
      Picture(w, h, state.range(2) == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
  const QRect tile(320, 250, kTileW, kTileH);
  for (auto _ : state) {
    QPainter painter(&Surface());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(tile, picture);
  }
}
BENCHMARK(BM_PaintTileSmooth)
    ->Args({480, 270, 24})
    ->Args({480, 270, 32})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The other way to a picture at the tile's size: scaled once on the camera's reader thread,
// 480 x 270 32-bit B,G,R,X into 320 x 250, after which painting is the 1:1 copy above. Scalers:
// 0 nearest neighbour by a plain loop (what the painter's default stretched draw does), 1
// libswscale fast bilinear, 2 libswscale bilinear, 3 libswscale area averaging. What a tile
// costs in all this way is this plus BM_PaintTile/320/250/32, against BM_PaintTile/480/270/32.
void BM_ScaleToTile(benchmark::State& state) {
  const int w = 480, h = 270;
  const QImage picture = Picture(w, h, QImage::Format_RGB32);
  QImage scaled(kTileW, kTileH, QImage::Format_RGB32);
  const int kind = static_cast<int>(state.range(0));
  SwsContext* sws = nullptr;
  if (kind > 0) {
    const int flags = kind == 1 ? SWS_FAST_BILINEAR : kind == 2 ? SWS_BILINEAR : SWS_AREA;
    sws = sws_getContext(w, h, AV_PIX_FMT_BGR0, kTileW, kTileH, AV_PIX_FMT_BGR0, flags, nullptr,
                         nullptr, nullptr);
    if (!sws) {
      state.SkipWithError("no scaler");
      return;
    }
  }
  std::vector<int> columns(kTileW);
  for (int x = 0; x < kTileW; ++x) columns[x] = x * w / kTileW;
  for (auto _ : state) {
    if (sws) {
      const std::uint8_t* src[1] = {picture.constBits()};
      const int srcStride[1] = {static_cast<int>(picture.bytesPerLine())};
      std::uint8_t* dst[1] = {scaled.bits()};
      const int dstStride[1] = {static_cast<int>(scaled.bytesPerLine())};
      sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
    } else {
      for (int y = 0; y < kTileH; ++y) {
        const auto* in =
            reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y * h / kTileH));
        auto* out = reinterpret_cast<std::uint32_t*>(scaled.scanLine(y));
        for (int x = 0; x < kTileW; ++x) out[x] = in[columns[x]];
      }
    }
    benchmark::ClobberMemory();
  }
  sws_freeContext(sws);
}
BENCHMARK(BM_ScaleToTile)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The reference: the tile's rows copied into the surface, nothing else.
void BM_CopyTileRows(benchmark::State& state) {
  const QImage picture = Picture(kTileW, kTileH, QImage::Format_RGB32);
  QImage& surface = Surface();
  for (auto _ : state) {
    for (int y = 0; y < kTileH; ++y)
      std::memcpy(surface.scanLine(250 + y) + 320 * 4, picture.constScanLine(y), kTileW * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyTileRows)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Painting into a QImage needs the GUI library but no window system.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
