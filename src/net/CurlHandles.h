// RAII owners of libcurl handles, the once-only global initialisation, and the one place where
// a transfer's options are set.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace vistrelon {

void EnsureCurlInitialized();

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// Everything a transfer of this program is told. The URL never carries user information: the
// login travels in userName and password, which libcurl sends only to the URL's own host and
// port (not to the target of a redirect elsewhere).
struct CurlTransfer {
  std::string url;
  std::string userAgent;
  bool directAccess = true;  // no proxy; false: the system's proxy variables apply
  std::string userName;      // empty: no login
  std::string password;
  long totalLimitMs = 0;  // the whole transfer; 0: none
  // Fewer than one byte a second for this many seconds ends the transfer; 0: no such rule.
  long stallLimitSeconds = 0;
  bool keepAlive = false;  // TCP keep-alive probes on a long-lived connection
  curl_write_callback write = nullptr;
  void* writeData = nullptr;
  char* errorBuffer = nullptr;  // CURL_ERROR_SIZE bytes, or none
};

// Sets every option of the transfer on the handle: http and https only (also for redirects,
// at most five), no signals, a 10 s connection limit, and the fields above.
void SetCurlTransfer(CURL* easy, const CurlTransfer& transfer);

}  // namespace vistrelon
