/*
 * Holds the process-wide libcurl start-up and the one routine that turns a CurlTransfer into
 * options on an easy handle. EnsureCurlInitialized must run before any handle is created.
 * SetCurlTransfer then sets the fixed rules, and sets each optional rule only when its field is
 * set.
 */
#include "net/CurlHandles.h"

#include <mutex>

namespace vistrelon {

void EnsureCurlInitialized() {
  static std::once_flag once;
  // call_once makes concurrent first callers wait until the global init has finished, and it runs
  // only once per process.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetCurlTransfer(CURL* e, const CurlTransfer& t) {
  curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // A login is never handed on to the host a redirect names.
  curl_easy_setopt(e, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, t.userAgent.c_str());
  if (t.directAccess) {
    // An empty proxy plus a no-proxy list of "*" keeps the environment's proxy variables from
    // applying.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  }
  if (!t.userName.empty()) {
    // Separate fields: reserved characters in a password need no escaping.
    curl_easy_setopt(e, CURLOPT_USERNAME, t.userName.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, t.password.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  // A limit of 0 sets no option at all, so libcurl keeps its own default for it.
  if (t.totalLimitMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t.totalLimitMs);
  if (t.stallLimitSeconds > 0) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, t.stallLimitSeconds);
  }
  if (t.keepAlive) curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  if (t.write) {
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, t.write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.writeData);
  }
  if (t.errorBuffer) curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
}

}  // namespace vistrelon
