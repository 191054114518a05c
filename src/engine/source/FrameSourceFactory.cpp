#include "engine/source/FrameSourceFactory.h"

#include <cctype>

#include "engine/source/HttpFrameSource.h"
#include "engine/source/RtspFrameSource.h"

namespace vistrelon {

std::string UrlScheme(const std::string& url) {
  const auto end = url.find("://");
  if (end == std::string::npos || end == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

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
