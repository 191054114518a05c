#include "net/HttpFunctions.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "net/CurlHandles.h"
#include "net/HttpRequest.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string PercentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool ParsePort(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

std::string HostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

// Builds the address libcurl gets: credentials travel as separate fields, never in the URL.
std::string CurlUrl(const UrlParts& p) {
  std::string path = p.urlPath.empty() ? "/" : p.urlPath;
  return std::string(p.secure ? "https://" : "http://") + HostForUrl(p.host) + ":" +
         std::to_string(p.port) + path + p.extraInfo;
}

void ApplyCommonOptions(CURL* e, const UrlParts& p) {
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  if (!p.userName.empty()) {
    curl_easy_setopt(e, CURLOPT_USERNAME, p.userName.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, p.password.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
}

}  // namespace

bool SplitURL(const std::string& url, UrlParts& parts) {
  parts = UrlParts{};
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  const std::string scheme = url.substr(0, schemeEnd);
  if (SameText(scheme, "https")) {
    parts.secure = true;
    parts.port = 443;
  } else if (!SameText(scheme, "http")) {
    return false;
  }
  const std::size_t authStart = schemeEnd + 3;
  std::size_t authEnd = url.find_first_of("/?#", authStart);
  if (authEnd == std::string::npos) authEnd = url.size();
  std::string authority = url.substr(authStart, authEnd - authStart);
  const auto at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string userInfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    const auto colon = userInfo.find(':');
    parts.userName = PercentDecode(userInfo.substr(0, colon));
    if (colon != std::string::npos) parts.password = PercentDecode(userInfo.substr(colon + 1));
  }
  std::string portText;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return false;
    parts.host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      portText = rest.substr(1);
    }
  } else {
    const auto colon = authority.rfind(':');
    parts.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (parts.host.empty()) return false;
  if (!portText.empty() && !ParsePort(portText, parts.port)) return false;
  std::size_t pathEnd = url.find('?', authEnd);
  if (pathEnd == std::string::npos) pathEnd = url.size();
  parts.urlPath = url.substr(authEnd, pathEnd - authEnd);
  parts.extraInfo = url.substr(pathEnd);
  return parts.host.size() < kMaxHostChars && parts.userName.size() < kMaxUserChars &&
         parts.password.size() < kMaxUserChars && parts.urlPath.size() < kMaxPathChars &&
         parts.extraInfo.size() < kMaxPathChars;
}

std::string MaskUrlPassword(const std::string& url) {
  const auto scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = url.find_first_of("/?#", start);
  const std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
  const auto at = authority.rfind('@');
  if (at == std::string::npos) return url;
  const auto colon = authority.find(':');
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, start + colon + 1) + "*****" + url.substr(start + at);
}

bool BuildURL(const std::string& host, const std::string& port, const std::string& userName,
              const std::string& password, const std::string& urlPath, const std::string& extraInfo,
              std::string& url) {
  url.clear();
  const std::string h = Trim(host), u = Trim(userName), pw = Trim(password);
  std::string path = Trim(urlPath), extra = Trim(extraInfo);
  if (h.empty()) return false;
  // Components beyond the limits are refused rather than cut: a cut URL would reach
  // another place than the one the user typed.
  if (h.size() >= kMaxHostChars || u.size() >= kMaxUserChars || pw.size() >= kMaxUserChars ||
      path.size() >= kMaxPathChars || extra.size() >= kMaxPathChars)
    return false;
  int portNumber = 80;
  if (!ParsePort(Trim(port), portNumber)) portNumber = 80;
  if (!path.empty() && path.front() != '/') path.insert(path.begin(), '/');
  if (!extra.empty() && extra.front() != '?') extra.insert(extra.begin(), '?');
  std::string composed = "http://";
  if (!u.empty()) {
    composed += PercentEncode(u);
    if (!pw.empty()) composed += ":" + PercentEncode(pw);
    composed += "@";
  }
  composed += HostForUrl(h);
  if (portNumber != 80) composed += ":" + std::to_string(portNumber);
  composed += path + extra;
  if (composed.size() >= 4096) return false;
  for (char c : composed) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b <= 127) url += c;
  }
  return !url.empty();
}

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

std::size_t FetchWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* s = static_cast<FetchState*>(user);
  const std::size_t n = size * count;
  const std::size_t take = std::min(n, s->limit - s->body.size());
  s->body.append(data, take);
  // Stop the transfer once the buffer is full; what arrived so far is the answer.
  return s->body.size() >= s->limit ? 0 : n;
}
}  // namespace

bool FetchURLText(const InternetHandle& internetHandle, const std::string& url, std::string& text) {
  text.clear();
  if (!internetHandle) return false;
  UrlParts parts;
  if (!SplitURL(url, parts)) return false;
  EnsureCurlInitialized();
  CurlEasy easy(curl_easy_init());
  if (!easy) return false;
  CURL* e = easy.get();
  const std::string target = CurlUrl(parts);
  FetchState state;
  state.limit = 16384;
  curl_easy_setopt(e, CURLOPT_URL, target.c_str());
  ApplyCommonOptions(e, parts);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, internetHandle->agent.c_str());
  if (internetHandle->directAccess) {
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  }
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &FetchWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
  const CURLcode rc = curl_easy_perform(e);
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

int GetHTTPStatusCode(const RequestHandle& requestHandle) {
  return requestHandle ? requestHandle->StatusCode() : 0;
}

namespace {
struct DownloadState {
  CURL* easy = nullptr;
  std::string tempName;
  std::FILE* file = nullptr;
  std::int64_t written = 0;
  std::int64_t maxBytes = 0;
  bool tooLarge = false;
  bool badStatus = false;
  bool writeFailed = false;
};

std::size_t DownloadWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* s = static_cast<DownloadState*>(user);
  const std::size_t n = size * count;
  if (!s->file) {
    // The status is known once the body starts: a failed answer writes no file.
    long code = 0;
    curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code >= 300) {
      s->badStatus = true;
      return 0;
    }
    s->file = std::fopen(s->tempName.c_str(), "wb");
    if (!s->file) {
      s->writeFailed = true;
      return 0;
    }
  }
  if (s->maxBytes > 0 && s->written + static_cast<std::int64_t>(n) > s->maxBytes) {
    s->tooLarge = true;
    return 0;
  }
  if (std::fwrite(data, 1, n, s->file) != n) {
    s->writeFailed = true;
    return 0;
  }
  s->written += static_cast<std::int64_t>(n);
  return n;
}
}  // namespace

bool INetDownloadFile(const std::string& url, const std::string& fileName, int& httpStatus,
                      std::string& errorText, std::int64_t maxBytes) {
  httpStatus = 0;
  errorText.clear();
  DownloadState state;
  state.tempName = fileName + ".part";
  state.maxBytes = maxBytes;
  try {
    EnsureCurlInitialized();
    CurlEasy easy(curl_easy_init());
    if (!easy) throw std::runtime_error("A connection to the Internet could not be established.");
    UrlParts parts;
    if (!SplitURL(url, parts))
      throw std::runtime_error(
          "A connection to the specified Internet URL could not be established.");
    CURL* e = easy.get();
    state.easy = e;
    const std::string target = CurlUrl(parts);
    curl_easy_setopt(e, CURLOPT_URL, target.c_str());
    ApplyCommonOptions(e, parts);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "INetDownloadFile");
    // A stalled server must not hold the caller forever: give up after 30 s without data.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &DownloadWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    const CURLcode rc = curl_easy_perform(e);
    long code = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    httpStatus = static_cast<int>(code);
    if (state.file && std::fclose(state.file) != 0) state.writeFailed = true;
    state.file = nullptr;
    if (rc != CURLE_OK && !state.badStatus && !state.tooLarge && !state.writeFailed) {
      if (code == 0)
        throw std::runtime_error(
            "A connection to the specified Internet URL could not be established.");
      throw std::runtime_error(
          "An attempt to read data from the specified Internet host URL was denied or otherwise "
          "failed.");
    }
    if (code < 200 || code >= 300)
      throw std::runtime_error("The service returned an unexpected HTTP status code: " +
                               std::to_string(code));
    if (state.tooLarge)
      throw std::runtime_error("The downloaded file is larger than " + std::to_string(maxBytes) +
                               " bytes.");
    if (state.writeFailed)
      throw std::runtime_error("The file " + fileName + " could not be written.");
    if (state.written == 0) {
      // An empty answer still gives an (empty) file.
      std::ofstream(state.tempName, std::ios::binary | std::ios::trunc);
    }
    std::error_code ec;
    std::filesystem::rename(state.tempName, fileName, ec);
    if (ec)
      throw std::runtime_error("The file " + fileName + " could not be written: " + ec.message());
    return true;
  } catch (const std::exception& ex) {
    if (state.file) std::fclose(state.file);
    std::error_code ec;
    std::filesystem::remove(state.tempName, ec);
    errorText = std::string("INetDownloadFile exception: ") + ex.what();
    return false;
  }
}

}  // namespace vistrelon
