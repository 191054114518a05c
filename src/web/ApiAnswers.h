// The JSON bodies of the page's API for scripts and home automation: the views and the
// recorder's status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "web/ViewDirectory.h"

namespace vistrelon::web {

class ApiAnswers {
 public:
  // {"views":[{"key","description","state","secondStream","width","height","fps"}...]}
  static std::string Views(const std::vector<WebView>& views);
  // {"recorder","version","views":[{"key","state"}...],"recordings":{"root","usedBytes",
  // "freeBytes"}}; the sizes are null when the root cannot be measured.
  static std::string Status(const std::string& recorder, const std::string& version,
                            const std::vector<WebView>& views, const std::string& root);
};

}  // namespace vistrelon::web
