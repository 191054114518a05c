/*
 * Splits, checks and composes http, https and rtsp URLs, and runs the program's transfers on top
 * of CurlHandles. SplitURL fills UrlParts, and ComposeURL rebuilds a URL from them without user
 * information, so a login travels only in CurlTransfer's separate fields. ConnectToURL and
 * OpenInternetHandle only fill handle objects. FetchURLText performs a short blocking GET into
 * memory. INetDownloadFile streams an answer into a PendingFile, which replaces the target only
 * after every check has passed.
 */
#include "net/HttpFunctions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "net/CurlHandles.h"
#include "net/HttpRequest.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

bool ParsePort(const std::string& text, int& port) {
  // A result of 0 counts as failure; the accepted range starts at 1, so no valid port reads as 0,
  // and on failure port is left untouched.
  const std::uint64_t value = DecimalInRange(text, 5, 1, 65535, 0);
  if (value == 0) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

// The port is always marked present, even when it is the scheme's default, and an empty path
// becomes "/". No user or password field of the Url is set.
std::string ComposeURL(const UrlParts& p) {
  Url url;
  url.scheme = p.secure ? "https" : "http";
  url.host = p.host;
  url.hasPort = true;
  url.port = std::to_string(p.port);
  url.path = p.urlPath.empty() ? "/" : p.urlPath;
  url.query = p.extraInfo;
  return url.Compose();
}

// Any scheme DefaultPort knows is accepted, and 0 means it does not know it. An explicit port that
// PortNumber rejects also gives 0 and fails. Each component must be shorter than its buffer size,
// so a 1024-character host is refused while 1023 passes. On false, parts may already hold some
// fields.
bool UrlPartsFrom(const Url& url, UrlParts& parts) {
  parts = UrlParts{};
  const int defaultPort = DefaultPort(url.scheme);
  if (defaultPort == 0) return false;
  parts.secure = SameText(url.scheme, "https");
  parts.port = url.PortNumber(defaultPort);
  if (parts.port == 0) return false;
  parts.host = url.host;
  parts.userName = url.user;
  parts.password = url.password;
  parts.urlPath = url.path;
  parts.extraInfo = url.query;
  if (parts.host.empty()) return false;
  return parts.host.size() < kMaxHostChars && parts.userName.size() < kMaxUserChars &&
         parts.password.size() < kMaxUserChars && parts.urlPath.size() < kMaxPathChars &&
         parts.extraInfo.size() < kMaxPathChars;
}

bool SplitURL(const std::string& url, UrlParts& parts) {
  parts = UrlParts{};
  Url split;
  if (!Url::Split(url, split)) return false;
  // rtsp is refused here, although UrlPartsFrom itself would take it.
  if (!SameText(split.scheme, "http") && !SameText(split.scheme, "https")) return false;
  return UrlPartsFrom(split, parts);
}

namespace {
bool ComposeViewURL(bool rtsp, const std::string& host, const std::string& port,
                    const std::string& userName, const std::string& password,
                    const std::string& urlPath, const std::string& extraInfo, std::string& url);
}  // namespace

bool BuildURL(const std::string& host, const std::string& port, const std::string& userName,
              const std::string& password, const std::string& urlPath, const std::string& extraInfo,
              std::string& url) {
  return ComposeViewURL(false, host, port, userName, password, urlPath, extraInfo, url);
}

bool BuildURL(StreamProtocol protocol, const std::string& host, const std::string& port,
              const std::string& userName, const std::string& password, const std::string& urlPath,
              const std::string& extraInfo, std::string& url) {
  return ComposeViewURL(protocol == StreamProtocol::kRtsp, host, port, userName, password, urlPath,
                        extraInfo, url);
}

namespace {
bool ComposeViewURL(bool rtsp, const std::string& host, const std::string& port,
                    const std::string& userName, const std::string& password,
                    const std::string& urlPath, const std::string& extraInfo, std::string& url) {
  url.clear();
  const std::string h = Trim(host), u = Trim(userName), pw = Trim(password);
  std::string path = Trim(urlPath), extra = Trim(extraInfo);
  if (h.empty()) return false;
  // Components beyond the limits are refused rather than cut: a cut URL would reach
  // another place than the one the user typed.
  if (h.size() >= kMaxHostChars || u.size() >= kMaxUserChars || pw.size() >= kMaxUserChars ||
      path.size() >= kMaxPathChars || extra.size() >= kMaxPathChars)
    return false;
  // Each scheme's own default port, which the URL then leaves out.
  const int defaultPort = DefaultPort(rtsp ? StreamProtocol::kRtsp : StreamProtocol::kHttp);
  int portNumber = defaultPort;
  // An empty or invalid port text falls back to the default: "abc" gives 554 for rtsp and 80 for
  // http.
  if (!ParsePort(Trim(port), portNumber)) portNumber = defaultPort;
  if (!path.empty() && path.front() != '/') path.insert(path.begin(), '/');
  if (!extra.empty() && extra.front() != '?') extra.insert(extra.begin(), '?');
  Url parts;
  parts.scheme = rtsp ? "rtsp" : "http";
  parts.hasUser = !u.empty();
  parts.user = u;
  parts.hasPassword = !pw.empty();
  parts.password = pw;
  parts.host = h;
  // Only a non-default port is written, so http on 80 leaves it out while http on 8080 keeps it.
  parts.hasPort = portNumber != defaultPort;
  parts.port = std::to_string(portNumber);
  parts.path = path;
  parts.query = extra;
  const std::string composed = parts.Compose();
  if (composed.size() >= 4096) return false;
  // Bytes below 32 or above 127 are dropped rather than refused, so the result can be shorter than
  // composed. Only a result left empty counts as failure.
  for (char c : composed) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b <= 127) url += c;
  }
  return !url.empty();
}
}  // namespace

// Fills the handles without any network traffic. The root gets this function's name as agent, and
// the connection copies the split parts. Errors come back as errorText with a prefix and are never
// thrown to the caller.
bool ConnectToURL(const std::string& url, InternetHandle& internetHandle,
                  ConnectionHandle& connectionHandle, std::string& urlPath, std::string& extraInfo,
                  std::string& errorText) {
  internetHandle.reset();
  connectionHandle.reset();
  urlPath.clear();
  errorText.clear();
  try {
    UrlParts parts;
    if (!SplitURL(url, parts))
      throw std::runtime_error(
          "The constituent parts of the specified URL could not be determined.");
    if (!OpenInternetHandle(internetHandle, "ConnectToURL"))
      throw std::runtime_error("A connection to the Internet could not be established.");
    auto connection = std::make_shared<InternetConnection>();
    connection->root = internetHandle;
    connection->secure = parts.secure;
    connection->host = parts.host;
    connection->port = parts.port;
    connection->userName = parts.userName;
    connection->password = parts.password;
    connectionHandle = std::move(connection);
    urlPath = parts.urlPath;
    extraInfo = parts.extraInfo;
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("ConnectToURL exception: ") + e.what();
    return false;
  }
}

// Always succeeds; each call creates a new root and replaces whatever internetHandle held.
bool OpenInternetHandle(InternetHandle& internetHandle, const std::string& agentName) {
  EnsureCurlInitialized();
  auto root = std::make_shared<InternetRoot>();
  root->agent = agentName;
  root->directAccess = true;
  internetHandle = std::move(root);
  return true;
}

namespace {
struct FetchState {
  std::string body;
  std::size_t limit = 0;
};

// Appends at most the room left. Once the body reaches limit, returning 0 instead of n makes
// libcurl end with CURLE_WRITE_ERROR, which Fetch accepts. For example, with 16000 bytes held and
// 1000 arriving, 384 are kept and the transfer stops.
std::size_t FetchWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* s = static_cast<FetchState*>(user);
  const std::size_t n = size * count;
  const std::size_t take = std::min(n, s->limit - s->body.size());
  s->body.append(data, take);
  // Stop the transfer once the buffer is full; what arrived so far is the answer.
  return s->body.size() >= s->limit ? 0 : n;
}
}  // namespace

namespace {
// A blocking GET with a 10-second overall limit, using the root's agent and proxy choice and the
// parts' login. A write error counts as success only when the buffer is full. The text is cut at
// its first zero byte, then every LF gets a CR before it: "a\nb" becomes "a\r\nb", and an existing
// CR LF becomes CR CR LF.
bool Fetch(const InternetHandle& internetHandle, const UrlParts& parts, std::string& text) {
  text.clear();
  if (!internetHandle) return false;
  EnsureCurlInitialized();
  CurlEasy easy(curl_easy_init());
  if (!easy) return false;
  FetchState state;
  state.limit = 16384;
  CurlTransfer transfer;
  transfer.url = ComposeURL(parts);
  transfer.userAgent = internetHandle->agent;
  transfer.directAccess = internetHandle->directAccess;
  transfer.userName = parts.userName;
  transfer.password = parts.password;
  transfer.totalLimitMs = 10000;
  transfer.write = &FetchWrite;
  transfer.writeData = &state;
  SetCurlTransfer(easy.get(), transfer);
  const CURLcode rc = curl_easy_perform(easy.get());
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && state.body.size() >= state.limit))
    return false;
  const auto zero = state.body.find('\0');
  if (zero != std::string::npos) state.body.resize(zero);
  for (char c : state.body) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return true;
}
}  // namespace

bool FetchURLText(const InternetHandle& internetHandle, const std::string& url, std::string& text) {
  text.clear();
  UrlParts parts;
  if (!SplitURL(url, parts)) return false;
  return Fetch(internetHandle, parts, text);
}

bool FetchURLText(const InternetHandle& internetHandle, const std::string& url,
                  const std::string& userName, const std::string& password, std::string& text) {
  text.clear();
  UrlParts parts;
  // The login comes only from the separate fields; a URL that names one of its own is refused.
  if (!SplitURL(url, parts) || !parts.userName.empty() || !parts.password.empty()) return false;
  parts.userName = userName;
  parts.password = password;
  return Fetch(internetHandle, parts, text);
}

int GetHTTPStatusCode(const RequestHandle& requestHandle) {
  return requestHandle ? requestHandle->StatusCode() : 0;
}

namespace {

// The file a download writes: invisible until the whole answer is in, so that neither a failure
// nor a killed process leaves a partial file behind. Where the file system cannot hold an
// unnamed file, a named one beside the target stands in and is removed on every failure.
class PendingFile {
 public:
  explicit PendingFile(std::string target) : target_(std::move(target)) {}
  ~PendingFile() { Discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Name of the stand-in file, and of the name the finished file briefly has before it replaces
  // the target.
  std::string PartName() const { return target_ + ".part"; }

  // First tries an unnamed O_TMPFILE file in the target's folder, so that nothing is visible until
  // Commit links it. Otherwise it falls back to a named ".part" file, which is truncated and not
  // opened through a symbolic link. For "out/a.bin" the folder is "out/"; for "a.bin" it is ".".
  bool Open() {
    const auto slash = target_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd_ >= 0) return true;
    named_ = true;
    fd_ = ::open(PartName().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    return fd_ >= 0;
  }
  bool IsOpen() const { return fd_ >= 0; }

  // Loops until every byte is written and retries on EINTR. A zero or failing write returns false,
  // possibly after part of the data was written.
  bool Write(const char* data, std::size_t n) {
    while (n > 0) {
      const ssize_t done = ::write(fd_, data, n);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return false;
      data += done;
      n -= static_cast<std::size_t>(done);
    }
    return true;
  }

  // Gives the finished file the target's name (replacing an older file). Throws with the
  // reason on failure.
  void Commit() {
    // An empty answer never opened the file, so it is opened here to leave an empty target. The
    // data is synced before naming, so the renamed file holds its whole content.
    if (fd_ < 0 && !Open()) Fail(errno);
    if (::fsync(fd_) != 0) Fail(errno);
    if (!named_) {
      // An unnamed file gets its name through the process's view of its descriptor.
      ::unlink(PartName().c_str());
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, PartName().c_str(), AT_SYMLINK_FOLLOW) != 0)
        Fail(errno);
      named_ = true;
    }
    // fd_ is cleared before close so that Fail's Discard does not close it a second time.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(errno);
    // rename replaces the target in one step. named_ is cleared only after it, so a failed rename
    // still lets Discard unlink the .part file.
    if (::rename(PartName().c_str(), target_.c_str()) != 0) Fail(errno);
    named_ = false;
  }

  // Can run any number of times. It closes an open descriptor and unlinks the .part name only when
  // one exists; an unnamed file vanishes with its descriptor.
  void Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (named_) ::unlink(PartName().c_str());
    named_ = false;
  }

 private:
  [[noreturn]] void Fail(int error) {
    Discard();
    throw std::runtime_error("The file " + target_ +
                             " could not be written: " + SystemErrorText(error));
  }

  std::string target_;
  int fd_ = -1;
  bool named_ = false;
};

// Shared by INetDownloadFile and DownloadWrite. The three flags record why the callback stopped
// the transfer, so the caller can tell its own refusals from libcurl's failures.
struct DownloadState {
  CURL* easy = nullptr;
  PendingFile* file = nullptr;
  std::int64_t written = 0;
  std::int64_t maxBytes = 0;
  bool tooLarge = false;
  bool badStatus = false;
  bool writeFailed = false;
};

// On the first call the file is not yet open, so the response code is checked then; a non-2xx code
// or a failed open stops the transfer before any file exists. The size limit is checked before
// writing, so a chunk that would cross maxBytes writes nothing. With maxBytes 100, 90 written and
// a 20-byte chunk, the file stays at 90 bytes.
std::size_t DownloadWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* s = static_cast<DownloadState*>(user);
  const std::size_t n = size * count;
  if (!s->file->IsOpen()) {
    // The status is known once the body starts: a failed answer writes no file.
    long code = 0;
    curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code >= 300) {
      s->badStatus = true;
      return 0;
    }
    if (!s->file->Open()) {
      s->writeFailed = true;
      return 0;
    }
  }
  if (s->maxBytes > 0 && s->written + static_cast<std::int64_t>(n) > s->maxBytes) {
    s->tooLarge = true;
    return 0;
  }
  if (!s->file->Write(data, n)) {
    s->writeFailed = true;
    return 0;
  }
  s->written += static_cast<std::int64_t>(n);
  return n;
}
}  // namespace

// The PendingFile lives outside the try block, so the catch's Discard or its destructor removes
// any partial file. Every failure becomes an exception inside the try and returns false, and
// httpStatus holds the response code even then.
bool INetDownloadFile(const std::string& url, const std::string& fileName, int& httpStatus,
                      std::string& errorText, std::int64_t maxBytes,
                      std::chrono::milliseconds totalLimit, std::chrono::seconds stallLimit) {
  httpStatus = 0;
  errorText.clear();
  PendingFile file(fileName);
  try {
    // What a run that was killed half-way may have left.
    ::unlink(file.PartName().c_str());
    EnsureCurlInitialized();
    CurlEasy easy(curl_easy_init());
    if (!easy) throw std::runtime_error("A connection to the Internet could not be established.");
    UrlParts parts;
    if (!SplitURL(url, parts))
      throw std::runtime_error(
          "A connection to the specified Internet URL could not be established.");
    CURL* e = easy.get();
    DownloadState state;
    state.easy = e;
    state.file = &file;
    state.maxBytes = maxBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CurlTransfer transfer;
    transfer.url = ComposeURL(parts);
    transfer.userAgent = "INetDownloadFile";
    // Unlike the other transfers here, a download lets the system's proxy variables apply.
    transfer.directAccess = false;
    transfer.userName = parts.userName;
    transfer.password = parts.password;
    transfer.totalLimitMs = static_cast<long>(totalLimit.count());
    // A stalled server must not hold the caller: give up after the stall limit without data.
    transfer.stallLimitSeconds = static_cast<long>(stallLimit.count());
    transfer.write = &DownloadWrite;
    transfer.writeData = &state;
    transfer.errorBuffer = errorBuffer;
    SetCurlTransfer(e, transfer);
    const CURLcode rc = curl_easy_perform(e);
    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    httpStatus = static_cast<int>(code);
    if (rc == CURLE_OPERATION_TIMEDOUT && !state.badStatus && !state.tooLarge &&
        !state.writeFailed) {
      // Both limits end the transfer with the same code: the time taken tells them apart.
      curl_off_t tookUs = 0;
      curl_easy_getinfo(e, CURLINFO_TOTAL_TIME_T, &tookUs);
      const auto took = std::chrono::microseconds(tookUs);
      char seconds[32];
      // A half-second margin absorbs timing slack, and the total limit is tested first. With a 60
      // s total limit, a transfer that took 59.7 s is reported as that limit. Otherwise, one that
      // took at least the stall limit less 0.5 s is reported as stalled.
      if (totalLimit.count() > 0 && took + std::chrono::milliseconds(500) >= totalLimit) {
        std::snprintf(seconds, sizeof seconds, "%g",
                      std::chrono::duration<double>(totalLimit).count());
        throw std::runtime_error(std::string("The download did not end within its time limit of ") +
                                 seconds + " s.");
      }
      if (stallLimit.count() > 0 && took + std::chrono::milliseconds(500) >= stallLimit) {
        std::snprintf(seconds, sizeof seconds, "%lld", static_cast<long long>(stallLimit.count()));
        throw std::runtime_error(
            std::string("The download stalled: less than one byte a second for its stall limit "
                        "of ") +
            seconds + " s.");
      }
    }
    // When a callback flag is set, these generic messages are skipped so that the specific checks
    // below report the reason. A code of 0 means that no answer arrived at all.
    if (rc != CURLE_OK && !state.badStatus && !state.tooLarge && !state.writeFailed) {
      if (code == 0)
        throw std::runtime_error(
            "A connection to the specified Internet URL could not be established.");
      throw std::runtime_error(
          "An attempt to read data from the specified Internet host URL was denied or otherwise "
          "failed.");
    }
    // Checked before the flags, so a bad status is reported ahead of the other reasons.
    if (code < 200 || code >= 300)
      throw std::runtime_error("The service returned an unexpected HTTP status code: " +
                               std::to_string(code));
    if (state.tooLarge)
      throw std::runtime_error("The downloaded file is larger than " + std::to_string(maxBytes) +
                               " bytes.");
    if (state.writeFailed)
      throw std::runtime_error("The file " + fileName + " could not be written.");
    // An empty answer still gives an (empty) file.
    file.Commit();
    return true;
  } catch (const std::exception& ex) {
    file.Discard();
    errorText = std::string("INetDownloadFile exception: ") + ex.what();
    return false;
  }
}

}  // namespace vistrelon
