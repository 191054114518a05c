/*
 * Loads a FrameSequence from one file or from a folder. The path decides which files are read,
 * each file's bytes go through the engine's JPEG cutter, and every picture it finds becomes one
 * shared, unchangeable frame, kept in load order. A successful Load leaves at least one frame,
 * which the modulo in At needs.
 */
#include "camsim/FrameSequence.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>

#include "engine/codec/JpegCutter.h"

namespace camsim {

namespace {

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// The extension is compared case-insensitively, so "a.JPG" and "b.Jpeg" count while "c.jpe" does
// not.
bool IsJpegName(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".jpg" || ext == ".jpeg";
}

}  // namespace

bool FrameSequence::Load(const std::string& path, std::string& errorText) {
  frames_.clear();
  std::error_code ec;
  std::vector<std::string> files;
  if (std::filesystem::is_directory(path, ec)) {
    for (const auto& e : std::filesystem::directory_iterator(path, ec))
      if (e.is_regular_file(ec) && IsJpegName(e.path())) files.push_back(e.path().string());
    // Sorting the full path strings gives byte-wise name order, so "frame10.jpg" comes before
    // "frame2.jpg".
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  // Each file may hold one picture or many; the engine's own cutter finds them.
  vistrelon::JpegCutter cutter(std::size_t{1} << 30);
  for (const auto& file : files) {
    std::string bytes;
    if (!ReadFile(file, bytes)) {
      errorText = "cannot read " + file;
      return false;
    }
    cutter.Reset();
    cutter.Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::span<const std::uint8_t> jpeg;
    while (cutter.Next(jpeg))
      frames_.push_back(std::make_shared<const std::string>(jpeg.begin(), jpeg.end()));
  }
  if (frames_.empty()) {
    errorText = "no JPEG pictures in " + path;
    return false;
  }
  return true;
}

}  // namespace camsim
