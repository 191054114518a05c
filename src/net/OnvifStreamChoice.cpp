#include "net/OnvifStreamChoice.h"

#include <cstdint>

namespace vistrelon {

namespace {

std::int64_t Area(const OnvifStream& s) {
  return static_cast<std::int64_t>(s.width) * static_cast<std::int64_t>(s.height);
}

}  // namespace

bool OnvifStreamChoice::Choose(const std::vector<OnvifStream>& streams) {
  main_ = second_ = OnvifStream();
  hasSecond_ = false;
  const OnvifStream* main = nullptr;
  for (const auto& s : streams)
    if (!s.uri.empty() && (!main || Area(s) > Area(*main))) main = &s;
  if (!main) return false;
  main_ = *main;
  const OnvifStream* second = nullptr;
  for (const auto& s : streams) {
    if (s.uri.empty() || s.uri == main->uri || Area(s) <= 0) continue;
    if (Area(s) >= Area(*main) || s.width > main->width || s.height > main->height) continue;
    if (!second || Area(s) > Area(*second)) second = &s;
  }
  if (second) {
    second_ = *second;
    hasSecond_ = true;
  }
  return true;
}

}  // namespace vistrelon
