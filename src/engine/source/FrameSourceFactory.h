// Picks the frame source for a camera URL by its scheme.
#pragma once

#include <memory>
#include <string>

#include "engine/source/FrameSource.h"
#include "engine/source/SourceOptions.h"
#include "engine/source/StreamStats.h"
#include "net/Url.h"

namespace vistrelon {

// A new, unprepared source for the URL: http and https cameras get the HTTP source, rtsp
// cameras the RTSP source (with the options' transport). A URL
// without a known scheme gets the HTTP source as well, whose Prepare then explains what is
// wrong with it. stats: the connection's counters; may be null.
std::shared_ptr<FrameSource> CreateFrameSource(const std::string& url,
                                               std::shared_ptr<StreamStats> stats,
                                               const SourceOptions& options);

}  // namespace vistrelon
