/*
 * Serves the page's own files from one folder. The constructor resolves the folder once, and
 * Answer maps a request path to a regular file inside it, answering 404 for anything hidden, of an
 * unknown type, outside the folder, not a regular file or over 4 MiB.
 */
#include "web/StaticFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "services/ProgramFiles.h"

namespace vistrelon::web {

namespace {

// 4 << 20 is 4,194,304 bytes.
constexpr off_t kMaxFileBytes = 4 << 20;

const char* ContentType(const std::string& path) {
  struct Type {
    const char* extension;
    const char* type;
  };
  static const Type kTypes[] = {{".html", "text/html; charset=utf-8"},
                                {".css", "text/css; charset=utf-8"},
                                {".js", "text/javascript; charset=utf-8"},
                                {".svg", "image/svg+xml"},
                                {".png", "image/png"},
                                {".ico", "image/x-icon"},
                                {".webmanifest", "application/manifest+json"}};
  for (const auto& t : kTypes) {
    const std::string extension = t.extension;
    // The path must be longer than the suffix, so "/x.css" matches ".css"; a path that matches
    // none gets nullptr and is refused.
    if (path.size() > extension.size() &&
        path.compare(path.size() - extension.size(), extension.size(), extension) == 0)
      return t.type;
  }
  return nullptr;
}

}  // namespace

StaticFiles::StaticFiles(const std::string& root) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(root, ec);
  // root_ ends in "/", so the prefix check in Answer cannot match a sibling folder whose name
  // merely starts the same; if root_ stays empty, every request answers 404.
  if (!ec && std::filesystem::is_directory(canonical, ec)) root_ = canonical.string() + "/";
}

std::string StaticFiles::FindRoot() {
  const std::string index = FindProgramFile("web/index.html");
  // The folder holding index.html, with its trailing separator, or empty when the file is not
  // found.
  return index.empty() ? std::string() : index.substr(0, index.size() - strlen("index.html"));
}

WebAnswer StaticFiles::Answer(const std::string& requested) const {
  const WebAnswer missing = WebAnswer::Text(404, "Not found\n");
  const std::string path = requested == "/" ? "/index.html" : requested;
  const char* type = ContentType(path);
  // Hidden files and anything but the page's own types are not the page's.
  if (root_.empty() || !type || path.find("/.") != std::string::npos) return missing;
  // The path is checked (no "." or ".." segment); the canonical form also leaves no link that
  // points out of the folder.
  std::error_code ec;
  const auto file = std::filesystem::canonical(root_ + path.substr(1), ec);
  // canonical fails for a missing file, and a result that does not start with root_ lies outside
  // the folder.
  if (ec || file.string().compare(0, root_.size(), root_) != 0) return missing;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return missing;
  struct stat info {};
  WebAnswer answer;
  // Type and size are checked on the open descriptor, so they describe the very file that is read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes) {
    ::close(fd);
    return missing;
  }
  answer.body.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < answer.body.size()) {
    const ssize_t n = ::read(fd, answer.body.data() + done, answer.body.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that shrank while being read comes up short and is answered with 404.
  if (done != answer.body.size()) return missing;
  answer.contentType = type;
  // The page changes with the program: always asked again, answered from the cache when equal.
  answer.headers.emplace_back("Cache-Control", "no-cache");
  return answer;
}

}  // namespace vistrelon::web
