/*
 * Builds the JSON bodies of the views list and the recorder status by plain string concatenation.
 * Text values go through JsonText::Quoted. The recordings block measures the root twice: once by
 * walking its files for used bytes, and once through statvfs for free space.
 */
#include "web/ApiAnswers.h"

#include <sys/statvfs.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "web/JsonText.h"

namespace vistrelon::web {

namespace {

// Two decimals. NaN and infinity become 0.00, since JSON has no literal for them.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::isfinite(value) ? value : 0.0);
  return text;
}

// The bytes of the segments under the root; -1 when it cannot be read.
std::int64_t UsedBytes(const std::string& root) {
  std::error_code ec;
  std::int64_t total = 0;
  // Unreadable subfolders are skipped instead of failing the walk.
  std::filesystem::recursive_directory_iterator it(
      root, std::filesystem::directory_options::skip_permission_denied, ec);
  if (ec) return -1;
  // An error while advancing turns the whole sum into -1, reported as null.
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return -1;
    if (it->is_regular_file(ec)) total += static_cast<std::int64_t>(it->file_size(ec));
  }
  return total;
}

}  // namespace

std::string ApiAnswers::Views(const std::vector<WebView>& views) {
  std::string json = "{\"views\":[";
  for (std::size_t i = 0; i < views.size(); ++i) {
    const WebView& v = views[i];
    // Every element after the first is preceded by a comma.
    json += std::string(i ? "," : "") + "{\"key\":" + JsonText::Quoted(v.key) +
            ",\"description\":" + JsonText::Quoted(v.description) +
            ",\"state\":" + JsonText::Quoted(v.state) +
            ",\"secondStream\":" + (v.secondStream ? "true" : "false") +
            ",\"width\":" + std::to_string(v.width) + ",\"height\":" + std::to_string(v.height) +
            ",\"fps\":" + Number(v.framesPerSecond) + "}";
  }
  return json + "]}";
}

std::string ApiAnswers::Status(const std::string& recorder, const std::string& version,
                               const std::vector<WebView>& views, const std::string& root) {
  std::string json = "{\"recorder\":" + JsonText::Quoted(recorder) +
                     ",\"version\":" + JsonText::Quoted(version) + ",\"views\":[";
  for (std::size_t i = 0; i < views.size(); ++i)
    json += std::string(i ? "," : "") + "{\"key\":" + JsonText::Quoted(views[i].key) +
            ",\"state\":" + JsonText::Quoted(views[i].state) + "}";
  // An empty root is reported as null without touching the disk.
  const std::int64_t used = root.empty() ? -1 : UsedBytes(root);
  struct statvfs disk {};
  const bool measured = !root.empty() && ::statvfs(root.c_str(), &disk) == 0;
  const std::string freeBytes =
      measured ? std::to_string(static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize) : "null";
  return json + "],\"recordings\":{\"root\":" + JsonText::Quoted(root) +
         ",\"usedBytes\":" + (used < 0 ? "null" : std::to_string(used)) +
         ",\"freeBytes\":" + freeBytes + "}}";
}

}  // namespace vistrelon::web
