// A span of one camera's recordings into one MP4 file: the camera's own H.264 frames copied as
// they are (from the key frame at or before the start, so the file begins with a picture),
// H.265 copied too or, when asked, re-encoded to H.264 for players that know no H.265, and the
// tile's MP42, MJPG and uncompressed frames encoded to H.264 with libx264. The wall-clock time
// of the first frame goes into the file as its creation time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/play/SegmentSequence.h"

namespace vistrelon {

struct ClipExportOptions {
  bool hevcToH264 = false;  // re-encode H.265 instead of copying it
  int crf = 23;             // libx264's quality where frames are encoded
};

struct ClipExportResult {
  std::int64_t startUtcMs = 0;  // of the first frame written
  std::int64_t endUtcMs = 0;    // of the last
  std::int64_t frames = 0;
  bool copied = false;  // the camera's frames as they were (else encoded to H.264)
  // On failure: the files hold no frame of the span (no file was written).
  bool nothingRecorded = false;
};

// progress gets the part done (0 to 1) now and then; returning false cancels. The files are
// the camera's, in any order; those outside [fromUtcMs, toUtcMs] are passed over. On failure or
// cancel nothing is left at outPath; an existing file there is never replaced. Failure text
// "ExportClip exception: ...".
bool ExportClip(const std::vector<SequenceFile>& files, std::int64_t fromUtcMs,
                std::int64_t toUtcMs, const std::string& outPath, const ClipExportOptions& options,
                const std::function<bool(double)>& progress, ClipExportResult& result,
                std::string& errorText);

}  // namespace vistrelon
