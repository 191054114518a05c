// The recorder's web page as one part the recorder holds: the settings read, the certificate
// made or loaded, the server started when there is a user to log in, and each request routed:
// the page's own files to anyone, the API only after a login or with a token.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "web/ViewDirectory.h"
#include "web/WebSettings.h"

namespace vistrelon::web {

class WebService {
 public:
  // directory: what the recorder publishes of its views; it outlives this.
  WebService(ViewDirectory& directory, std::string version);
  ~WebService();
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  // Starts as the settings say. True when the page is served, or stays off for a reason that is
  // no failure (set off, or no user yet: then message says how to add one). False with the
  // reason when it should be served and cannot (recording goes on without it).
  bool Start(const std::string& dataFolder, const std::string& databaseUrl, std::string& message,
             std::string& errorText);
  void Stop();

  bool Serving() const;
  int Port() const;
  // The addresses to open in a browser ("https://HOST:PORT/").
  std::vector<std::string> Addresses() const;
  // The same for settings and a port: the one host listened on, or this host's name and each of
  // its addresses.
  static std::vector<std::string> AddressesFor(const WebSettings& settings, int port);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vistrelon::web
