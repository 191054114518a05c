// Where this build put the programs that the tests and benchmarks start, and the source tree.
#pragma once

namespace buildpaths {

// The paths live in one unit that CMake writes for this build folder, so that no other unit's
// compile line names a folder: a compiler cache then serves a clone anywhere else.
const char* SourceDir();
const char* Camsim();
const char* Cli();
const char* Recorder();
const char* Onvifcam();
// Empty where GStreamer's RTSP server was missing and the RTSP test camera was not built
// (VISTRELON_HAVE_RTSPCAM is then undefined).
const char* Rtspcam();

}  // namespace buildpaths
