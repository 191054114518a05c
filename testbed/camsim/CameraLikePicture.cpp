/*
 * Builds a synthetic street scene once and renders frames from it. The constructor paints sky,
 * textured grass and road, houses with windows, poles and a wire into background_, all driven by
 * seeded hashes, so one seed always gives the same picture. Render copies that background, draws a
 * car at a position set by the frame number and adds fresh noise. MakeCameraLikeJpegs renders
 * frames from 0 and encodes each one. Pixels are stored as blue, green, red bytes.
 */
#include "camsim/CameraLikePicture.h"

#include <algorithm>
#include <cmath>

#include "engine/codec/JpegCodec.h"

namespace camsim {

namespace {

// Mixes coordinates and seed into 32 bits by multiplies, xors and shifts; the same three inputs
// always give the same result, which keeps the scene reproducible.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

// Smooth value noise in 0..1 with a lattice of `cell` pixels.
double ValueNoise(double x, double y, double cell, std::uint32_t seed) {
  const double fx = x / cell, fy = y / cell;
  // Going through a signed 64-bit value lets a negative lattice index wrap to an unsigned one,
  // instead of converting a negative double straight to unsigned.
  const auto ix = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(fx)));
  const auto iy = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::floor(fy)));
  double tx = fx - std::floor(fx), ty = fy - std::floor(fy);
  // Smoothstep (3t² − 2t³) flattens the blend near each lattice point so cell edges do not show; t
  // = 0.5 stays 0.5.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  auto v = [&](std::uint32_t a, std::uint32_t b) { return (Hash(a, b, seed) & 0xFFFF) / 65535.0; };
  const double top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
  const double bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
  return top + (bottom - top) * ty;
}

// Texture of several octaves, from coarse blotches down to single pixels: foliage, asphalt.
double Texture(double x, double y, std::uint32_t seed) {
  double sum = 0, weight = 0, amplitude = 1;
  // The five octaves have weights 1, 0.9, 0.81, 0.729 and 0.6561. Dividing by their sum, about
  // 4.1, keeps the result in 0..1, and each octave takes the next seed so the layers differ.
  for (double cell : {96.0, 32.0, 11.0, 4.0, 1.5}) {
    sum += amplitude * ValueNoise(x, y, cell, seed++);
    weight += amplitude;
    amplitude *= 0.9;
  }
  return sum / weight;
}

std::uint8_t Clamp(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

void Put(vistrelon::Image& img, int x, int y, double r, double g, double b) {
  std::uint8_t* p = img.Row(y) + 3 * x;
  p[0] = Clamp(b);
  p[1] = Clamp(g);
  p[2] = Clamp(r);
}

}  // namespace

CameraLikeScene::CameraLikeScene(int width, int height, std::uint32_t seed) : seed_(seed) {
  background_.Allocate(width, height);
  const double w = width, h = height;
  // At 1080 rows the horizon is row 432.
  const int horizon = height * 2 / 5;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (y < horizon) {
        // Sky: a soft gradient with faint clouds.
        const double c = ValueNoise(x, y, 160, seed + 10);
        Put(background_, x, y, 150 + 40 * c, 180 + 30 * c, 225 + 20 * c - 30 * y / h);
      } else {
        // Ground: grass to the left, road to the right, both finely textured.
        const double t = Texture(x, y, seed + 20);
        // The grass edge starts at 9/20 of the width (864 of 1920) at the horizon and moves right
        // by one pixel every three rows below it.
        if (x < width * 9 / 20 + (y - horizon) / 3)
          Put(background_, x, y, 20 + 150 * t, 40 + 180 * t, 10 + 80 * t);
        else
          Put(background_, x, y, 40 + 160 * t, 40 + 160 * t, 45 + 160 * t);
      }
    }
  // Houses along the horizon: walls of several colours, windows with frames, roof edges.
  const int houseWidth = std::max(16, width / 9);
  for (int i = 0; i * houseWidth < width; ++i) {
    const int x0 = i * houseWidth + houseWidth / 10, x1 = (i + 1) * houseWidth - houseWidth / 10;
    // Each house rises 15 to 25 percent of the height above the horizon, picked by its hash; at
    // 1920 wide a house is 213 pixels, with a 21-pixel gap at each side.
    const int top = horizon - static_cast<int>((0.15 + 0.1 * (Hash(i, 0, seed) % 100) / 100.0) * h);
    const double r = 120 + Hash(i, 1, seed) % 120, g = 90 + Hash(i, 2, seed) % 110,
                 b = 70 + Hash(i, 3, seed) % 100;
    for (int y = std::max(0, top); y < horizon; ++y)
      for (int x = x0; x < std::min(x1, width); ++x) {
        const double grain = 25 * (Texture(x, y, seed + 30) - 0.5);
        const int wx = (x - x0) % std::max(8, houseWidth / 5),
                  wy = (y - top) % std::max(8, height / 18);
        const bool window = wx > houseWidth / 20 && wx < houseWidth / 7 && wy > height / 90 &&
                            wy < height / 24 && y > top + height / 40;
        if (window)
          Put(background_, x, y, 40 + grain, 50 + grain, 70 + grain);
        else if (y < top + 3)
          Put(background_, x, y, 60, 40, 35);
        else
          Put(background_, x, y, r + grain, g + grain, b + grain);
      }
  }
  // Poles and wires: thin sharp lines.
  for (int i = 1; i < 5; ++i) {
    const int px = width * i / 5;
    for (int y = horizon / 3; y < height * 3 / 4 && y < height; ++y)
      for (int x = px; x < px + std::max(2, width / 300) && x < width; ++x)
        Put(background_, x, y, 35, 30, 30);
    for (int x = 0; x < width; ++x) {
      const int y = horizon / 3 + static_cast<int>(12 * std::sin(x * 3.14159 / (w / 5)));
      if (y >= 0 && y < height) Put(background_, x, y, 30, 30, 30);
    }
  }
}

void CameraLikeScene::Render(std::uint64_t frame, vistrelon::Image& out) const {
  out = background_;
  const int width = out.width, height = out.height;
  // A car crossing the road, one pass every 150 frames.
  const int carW = std::max(8, width / 8), carH = std::max(4, height / 12);
  // carX runs from −carW at frame 0 to just short of the right edge at frame 149. At 1920 wide the
  // car is 240 pixels, and frame 75 puts its left edge at 840.
  const int carX = static_cast<int>((frame % 150) * (width + carW) / 150) - carW;
  const int carY = height * 7 / 10;
  for (int y = carY; y < carY + carH && y < height; ++y)
    for (int x = std::max(0, carX); x < carX + carW && x < width; ++x) {
      const bool glass = y < carY + carH / 3 && x > carX + carW / 4 && x < carX + carW * 3 / 4;
      if (glass)
        Put(out, x, y, 60, 80, 100);
      else
        Put(out, x, y, 170, 25, 30);
    }
  // Sensor noise, new in every frame: what makes a camera's JPEG large.
  std::uint32_t s = Hash(static_cast<std::uint32_t>(frame), 7, seed_) | 1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out.Row(y);
    for (int i = 0; i < 3 * width; ++i) {
      // This is a xorshift step; the state was forced odd above so it is never zero, since a zero
      // state would stay zero.
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      // The sum of two uniform values: a triangle of ±15.
      const int n = static_cast<int>(s & 15) + static_cast<int>((s >> 8) & 15) - 15;
      row[i] = static_cast<std::uint8_t>(std::clamp(row[i] + n, 0, 255));
    }
  }
}

std::vector<std::string> MakeCameraLikeJpegs(int width, int height, int count, int quality) {
  CameraLikeScene scene(width, height);
  std::vector<std::string> jpegs;
  vistrelon::Image picture;
  for (int i = 0; i < count; ++i) {
    scene.Render(static_cast<std::uint64_t>(i), picture);
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The first encoding failure ends the loop, so fewer than count pictures may come back.
    if (!vistrelon::EncodeJpeg(picture, quality, bytes, error)) break;
    jpegs.emplace_back(bytes.begin(), bytes.end());
  }
  return jpegs;
}

}  // namespace camsim
