// A URL taken apart in one place for every reader of URLs in the program: the HTTP and RTSP
// frame sources, the camera commands, the record editor's host row and add-view. The splitting
// is shared; each reader then checks the parts against its own rules and says what is wrong in
// its own words.
#pragma once

#include <string>

namespace vistrelon {

// The protocol of a camera's stream.
enum class StreamProtocol { kHttp, kRtsp };
// A view's stored protocol text: "rtsp" (any case, blanks around) is rtsp; every other text, the
// empty one included, is http.
StreamProtocol ProtocolFromText(const std::string& protocol);
// The port a URL of the protocol leaves out: 80 for http, 554 for rtsp.
int DefaultPort(StreamProtocol protocol);
// The same by scheme (any case): 80 for http, 443 for https, 554 for rtsp; 0 for any other.
int DefaultPort(const std::string& scheme);

// Percent-encodes every byte but the unreserved ones (letters, digits, "-._~"), as user names and
// passwords must be in a URL's user information.
std::string PercentEncode(const std::string& text);
// Turns every valid "%XX" back into its byte; anything else stays as it is.
std::string PercentDecode(const std::string& text);

// The scheme of a URL in lower case ("http", "rtsp"); empty when the text has no "://" or what
// stands before it is not a scheme.
std::string UrlScheme(const std::string& url);

// The URL as it may be shown or printed: the password of the user information replaced by
// asterisks, whatever characters it holds (a typed password may hold "/", "?", "#", "@" or ":",
// and then runs to the last "@"). An authority that reads as host and port has no password.
std::string MaskUrlPassword(const std::string& url);

class Url {
 public:
  // Why a text could not be split; the rest of the parts are then not filled.
  enum class Fault {
    kNone,
    kNoClosingBracket,  // "[" without "]"
    kTextAfterBracket,  // "[::1]x": neither nothing nor ":port" after the "]"
  };

  std::string scheme;  // as written before "://"; empty when the text names none
  bool hasUser = false;
  std::string user;  // percent-decoded
  bool hasPassword = false;
  std::string password;  // percent-decoded
  std::string host;      // as written, an IPv6 address without its brackets
  bool bracketed = false;
  bool hasPort = false;  // a ":" follows the host
  std::string port;      // as written after that ":" (maybe empty, maybe not digits)
  std::string path;      // from the end of the authority (its first "/", "?" or "#") up to "?"
  std::string query;     // from "?" on
  Fault fault = Fault::kNone;
  std::string afterBracket;  // what follows "]" when fault is kTextAfterBracket

  // Splits text: the scheme up to the first "://" (none without one), the authority up to the
  // first "/", "?" or "#", its user information up to its last "@" (user and password parted at
  // the first ":"), then the host and the port after its last ":" (after "]" for a bracketed
  // one). False, with fault set, only when a bracketed host is malformed.
  static bool Split(const std::string& text, Url& url);

  // The host as a URL writes it: an IPv6 address (a host holding ":") in brackets, unless it
  // already starts with one.
  std::string HostForUrl() const;
  // scheme://user:password@host:port path query, user and password percent-encoded; each part
  // only where it is present ("has" flags, a non-empty scheme).
  std::string Compose() const;
  // The port as a number 1..65535, or fallback when none is written; 0 when the written one is
  // not such a number.
  int PortNumber(int fallback) const;
  // No user information and a host and port as every reader takes them ("host", "host:port",
  // "[v6]:port" with 1 to 5 digits): what an authority with a ":" but no "@" must be to hold no
  // password.
  bool IsPlainAuthority() const;
};

}  // namespace vistrelon
