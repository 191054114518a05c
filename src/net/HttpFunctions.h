// HTTP functions shared by the stream reader, camera commands and downloads.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "net/InternetHandles.h"
#include "net/Url.h"

namespace vistrelon {

// Buffer sizes of the URL components, terminating zero included: a component must be shorter.
inline constexpr std::size_t kMaxHostChars = 1024;
inline constexpr std::size_t kMaxUserChars = 128;
inline constexpr std::size_t kMaxPathChars = 1024;

struct UrlParts {
  bool secure = false;  // https
  std::string host;
  int port = 80;
  std::string userName;
  std::string password;
  std::string urlPath;    // from the first "/" up to "?"
  std::string extraInfo;  // from "?" on
};

// Splits an http(s) URL; user name and password are percent-decoded, nothing else is.
// False when the URL cannot be split or a component does not fit its buffer.
bool SplitURL(const std::string& url, UrlParts& parts);
// The same checks for a URL already split, of any scheme with a default port (rtsp too: the
// camera commands of the command-line tool take either); secure is set for https.
bool UrlPartsFrom(const Url& url, UrlParts& parts);

// "http://host:port" (or https) with the path and extra info; never any user information.
std::string ComposeURL(const UrlParts& parts);

// Composes an http URL; true when the URL is not empty. Blank components are trimmed; a port
// that is not a number in 1..65535 becomes 80; user name and password are percent-encoded so
// that ConnectToURL recovers them whatever characters they hold.
bool BuildURL(const std::string& host, const std::string& port, const std::string& userName,
              const std::string& password, const std::string& urlPath, const std::string& extraInfo,
              std::string& url);
// The same for a view's protocol: rtsp composes an rtsp URL whose port defaults to 554 (an empty
// one, or one that is not a number in 1..65535); http composes the http URL above. A type of its
// own, so that a call with one text too few cannot silently mean the other form.
bool BuildURL(StreamProtocol protocol, const std::string& host, const std::string& port,
              const std::string& userName, const std::string& password, const std::string& urlPath,
              const std::string& extraInfo, std::string& url);

// Prepares the root and connection handles for the URL; sends nothing.
bool ConnectToURL(const std::string& url, InternetHandle& internetHandle,
                  ConnectionHandle& connectionHandle, std::string& urlPath, std::string& extraInfo,
                  std::string& errorText);

// Root handle with the given agent name and direct access.
bool OpenInternetHandle(InternetHandle& internetHandle, const std::string& agentName);

// The start (at most 16384 bytes) of the answer to a GET of url, up to the first zero byte,
// with every LF turned into CR LF. Credentials in the URL answer the server's challenge.
// Waits at most 10 seconds in all.
bool FetchURLText(const InternetHandle& internetHandle, const std::string& url, std::string& text);
// The same with the login in separate fields; false for a URL that holds user information.
bool FetchURLText(const InternetHandle& internetHandle, const std::string& url,
                  const std::string& userName, const std::string& password, std::string& text);

// The status code of the request's answer; 0 when there is none.
int GetHTTPStatusCode(const RequestHandle& requestHandle);

// Downloads url into fileName (replaced only when the whole download succeeded; no partial file
// is left behind by a failure or a killed process). maxBytes 0 means no limit; a larger answer
// fails and writes nothing. totalLimit 0 means no limit on the whole download's time; a
// download that has not ended by then fails. A download that receives nothing for stallLimit
// fails too; the error text says which of the two limits ended it.
bool INetDownloadFile(const std::string& url, const std::string& fileName, int& httpStatus,
                      std::string& errorText, std::int64_t maxBytes = 0,
                      std::chrono::milliseconds totalLimit = std::chrono::milliseconds(0),
                      std::chrono::seconds stallLimit = std::chrono::seconds(30));

}  // namespace vistrelon
