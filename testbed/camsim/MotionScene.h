// The simulator's scripted scene for motion detection: the camera-like street scene held still,
// with fresh sensor noise in every frame (fine grain and the coarse blotches of a camera's noise
// filter), a figure crossing the picture during given seconds, a step of the whole picture's
// brightness (lights switched on) and a noise that rises at "night". Rendered by time, so that
// tests render frame N at its time without a network, and the simulator serves the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camsim/CameraLikePicture.h"
#include "engine/base/Image.h"

namespace camsim {

struct MotionScript {
  struct Crossing {
    double start = 0;     // s: the figure enters at the left edge
    double end = 0;       // s: it has left at the right edge
    double centre = 0.7;  // the height of its middle, as a share of the picture's height
  };
  std::vector<Crossing> crossings;
  double brightAt = -1;  // s; -1: never
  double brightGain = 1.4;
  double nightAt = -1;  // s; -1: never. The noise grows over the 10 s from there to 3 times.
  double loop = 0;      // s: the script starts again after this long; 0: it runs once

  // "cross=10-14,40-43@0.2;bright=60;night=80;loop=120": items separated by ";", each
  // NAME=VALUE. cross: START-END seconds, optionally "@" the height of the figure's middle
  // (0..1, default 0.7), several separated by ","; bright: SECONDS, optionally "*GAIN" (default
  // 1.4); night: SECONDS; loop: SECONDS. False and the reason for anything else.
  static bool Parse(const std::string& text, MotionScript& script, std::string& errorText);
};

class MotionScene {
 public:
  MotionScene(int width, int height, MotionScript script, std::uint32_t seed = 1);

  // The picture at `seconds` into the script; frame numbers the noise (each frame its own).
  void Render(double seconds, std::uint64_t frame, vistrelon::Image& out) const;
  const MotionScript& Script() const { return script_; }
  // The figure's size in the picture.
  int FigureWidth() const { return figureWidth_; }
  int FigureHeight() const { return figureHeight_; }

 private:
  CameraLikeScene scene_;
  MotionScript script_;
  std::uint32_t seed_;
  int figureWidth_;
  int figureHeight_;
  std::vector<std::int8_t> grain_;  // fine noise, read from a new place in every frame
};

}  // namespace camsim
