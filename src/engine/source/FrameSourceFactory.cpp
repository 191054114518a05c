#include "engine/source/FrameSourceFactory.h"

#include "engine/source/HttpFrameSource.h"
#include "engine/source/RtspFrameSource.h"

namespace vistrelon {

std::shared_ptr<FrameSource> CreateFrameSource(const std::string& url,
                                               std::shared_ptr<StreamStats> stats,
                                               const SourceOptions& options) {
  const std::string scheme = UrlScheme(url);
  // One branch per protocol.
  if (scheme == "http" || scheme == "https") return std::make_shared<HttpFrameSource>(stats);
  if (scheme == "rtsp") return std::make_shared<RtspFrameSource>(options.rtspTransport);
  // Unknown or missing: the HTTP source's Prepare refuses it with the text a user knows
  // ("ConnectToURL exception: The constituent parts ...").
  return std::make_shared<HttpFrameSource>(std::move(stats));
}

}  // namespace vistrelon
