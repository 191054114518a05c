// The web page's settings as stored, checked: where to listen, which certificate, how many
// camera pictures to decode for it at a time.
#pragma once

#include <string>

namespace vistrelon::web {

struct WebSettings {
  bool enabled = true;
  std::string host;  // empty: every interface (IPv6 and IPv4)
  int port = 8443;
  std::string certificate;  // PEM files; both empty: the certificate made for this host
  std::string key;
  int maxConversions = 2;  // 1..16
};

// "Listen": ":PORT", "HOST:PORT", "[IPv6]:PORT" or "off" (any case). False with the reason in
// words.
bool ParseListen(const std::string& text, WebSettings& settings, std::string& reason);

// The settings file's section "Web". False with the reason in words (the recorder then says it
// and serves no page; recording goes on).
bool ReadWebSettings(WebSettings& settings, std::string& reason);

}  // namespace vistrelon::web
