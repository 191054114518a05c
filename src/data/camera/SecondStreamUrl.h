// The address a view's second stream is reached at: the tile that shows it and the recorder that
// detects motion on it connect to the same one.
#pragma once

#include <string>

#include "data/camera/CameraDb.h"

namespace vistrelon {

// The second stream's stored URL with the view's login in it; empty when the view has none or
// the stored text is not a URL.
std::string SecondStreamURL(const TCameraViewRec& view);

}  // namespace vistrelon
