// vistrelon-camsim make-frames: writes camera-like test pictures for --frames.
#pragma once

namespace camsim {

// argv[0] is "make-frames". Returns the exit status.
int MakeFramesMain(int argc, char** argv);

}  // namespace camsim
