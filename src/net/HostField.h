// The host of a camera view as a person types it: a host name or address, or a whole URL
// ("rtsp://admin:pw@10.0.0.5:8554/live?x=1") that is taken apart into the view's fields, so that
// a password never ends up in the host column and the host column holds only a host.
#pragma once

#include <string>

namespace vistrelon {

struct HostField {
  std::string protocol;  // "http" or "rtsp" when the text names one, else empty
  bool hasUser = false;  // the text holds user information ("user@" or "user:password@")
  std::string user;      // percent-decoded
  bool hasPassword = false;
  std::string password;  // percent-decoded
  std::string host;      // a name, an IPv4 address, or an IPv6 address in brackets
  std::string port;      // digits of 1..65535, or empty when the text names none
  std::string path;      // from the first "/" up to "?", empty when none (slashes alone are none)
  std::string query;     // from "?" on, empty when none
};

// Takes the text apart. False when it is not a host (or a URL of one): problem then says what
// is wrong, naming the part ("the host name \"a b\" holds a character a host name cannot hold
// (\" \")"); an empty host is not an error here (field.host stays empty).
bool SplitHostField(const std::string& text, HostField& field, std::string& problem);

}  // namespace vistrelon
