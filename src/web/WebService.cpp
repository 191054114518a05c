/*
 * Joins the recorder's views to the HTTPS server. Start builds the parts in order: settings, login
 * store, certificate, page files, two workers, and then the server, whose existence alone marks
 * the page as served. Each request enters Impl::Handle. Page files are answered at once. API
 * requests pass an origin check and run as jobs on one worker, and snapshot jobs pass their
 * decoding on to the second worker. Stop halts the server before the workers are destroyed.
 */
#include "web/WebService.h"

#include <chrono>
#include <functional>

#include "engine/live/LiveSnapshot.h"

#include "web/ApiAnswers.h"
#include "web/StaticFiles.h"
#include "web/WebLogin.h"
#include "web/WebServer.h"
#include "web/WebSettings.h"
#include "web/WebWorker.h"

namespace vistrelon::web {

namespace {

using Reply = std::function<void(WebAnswer)>;

// Every method but these three may change something, so POST and any unknown verb fall under the
// origin check.
bool StateChanging(const std::string& method) {
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

}  // namespace

struct WebService::Impl {
  Impl(ViewDirectory& directory, std::string version)
      : directory(directory), version(std::move(version)) {}

  ViewDirectory& directory;
  std::string version;
  WebSettings settings;
  std::unique_ptr<StaticFiles> files;
  std::unique_ptr<WebLogin> login;
  // Destroyed before the worker and the login it uses, so that no request reaches them after.
  std::unique_ptr<WebWorker> worker;
  // Snapshots decode, and may wait for a conversion slot: never on the logins' thread.
  std::unique_ptr<WebWorker> pictures;
  std::unique_ptr<WebServer> server;

  void Handle(WebRequest request, Reply reply) {
    if (request.path.rfind("/api/", 0) != 0) {
      if (request.method != "GET" && request.method != "HEAD")
        return reply(WebAnswer::Text(405, "Method not allowed\n"));
      return reply(files->Answer(request.path));
    }
    // A page of another site may make a browser send its cookie along: what changes anything
    // must come from this server's own page.
    if (StateChanging(request.method) && !request.origin.empty() &&
        request.origin != "https://" + request.host)
      return reply(WebAnswer::Error(403, "This request must come from the recorder's own page."));
    // The job owns the request by move and holds a copy of reply; each of its returns either calls
    // reply or hands it to Snapshot, which replies.
    auto job = [this, request = std::move(request), reply]() mutable {
      const std::string snapshot = "/api/snapshot/";
      if (request.path.rfind(snapshot, 0) == 0) {
        // The identity check comes before the method check, so a caller without a session gets 401
        // even for a wrong method.
        if (login->Identify(request).empty()) return reply(WebAnswer::Error(401, "Log in first."));
        if (request.method != "GET") return reply(WebAnswer::Error(405, "Method not allowed."));
        return Snapshot(request.path.substr(snapshot.size()), reply);
      }
      reply(Answer(request));
    };
    // Post fails when 256 jobs already wait or the worker is stopping; the client then gets 503
    // instead of queueing.
    if (!worker->Post(std::move(job)))
      reply(WebAnswer::Error(503, "The recorder is busy; try again."));
  }

  // A view's live stream, for a WebSocket request.
  // KEY: the view's main stream; KEY/second: its second stream.
  WebAnswer Live(const WebRequest& request, const std::string& path) {
    // The suffix counts only with something before it: "cam1/second" gives key "cam1", while a
    // bare "/second" is looked up as a key itself.
    const std::string suffix = "/second";
    const bool second = path.size() > suffix.size() &&
                        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string key = second ? path.substr(0, path.size() - suffix.size()) : path;
    WebView view;
    // Both failures give 404 before the WebSocket check, so a plain request for a missing view
    // gets 404, not 400.
    if (!directory.Find(key, view) || (second && !view.secondStream))
      return WebAnswer::Error(404, "No such view.");
    if (!request.webSocket) return WebAnswer::Error(400, "Open the live stream as a WebSocket.");
    WebAnswer answer;
    answer.status = 101;
    answer.live = directory.Live(second ? key + suffix : key);
    // The state is looked up on each call, not copied now, so it follows the view while the stream
    // is open and reads "not shown" once the key is gone.
    answer.state = [&directory = directory, key] {
      WebView now;
      return directory.Find(key, now) ? now.state : std::string("not shown");
    };
    return answer;
  }

  // KEY.jpg: the view's newest picture at full size.
  void Snapshot(const std::string& name, const Reply& reply) {
    const std::string suffix = ".jpg";
    WebView view;
    // "cam1.jpg" looks up "cam1"; ".jpg" alone, or any other ending, gives 404.
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        !directory.Find(name.substr(0, name.size() - suffix.size()), view))
      return reply(WebAnswer::Error(404, "No such view."));
    // The job captures the channel and the conversion slots, not this, so once posted it uses
    // nothing of Impl.
    auto job = [channel = directory.Live(view.key), slots = directory.Conversions(), reply] {
      std::string jpeg, problem;
      const auto result =
          LiveSnapshot::Make(*channel, *slots, std::chrono::seconds(10), jpeg, problem);
      if (result == LiveSnapshot::Result::Busy)
        return reply(WebAnswer::Error(503, "Too many pictures are being made; try again."));
      if (result != LiveSnapshot::Result::Made)
        return reply(WebAnswer::Error(503, "no picture yet"));
      WebAnswer answer;
      answer.contentType = "image/jpeg";
      answer.body = std::move(jpeg);
      answer.headers.emplace_back("Cache-Control", "no-store");
      reply(std::move(answer));
    };
    if (!pictures->Post(std::move(job)))
      reply(WebAnswer::Error(503, "The recorder is busy; try again."));
  }

  // On the worker thread.
  WebAnswer Answer(const WebRequest& request) {
    // Login and logout are matched before the identity check because a caller without a session
    // must reach them; both take only POST.
    if (request.path == "/api/login")
      return request.method == "POST" ? login->LogIn(request)
                                      : WebAnswer::Error(405, "Log in with POST.");
    if (request.path == "/api/logout")
      return request.method == "POST" ? login->LogOut(request)
                                      : WebAnswer::Error(405, "Log out with POST.");
    // After this only GET passes, so HEAD on any API path gets 405.
    if (login->Identify(request).empty()) return WebAnswer::Error(401, "Log in first.");
    if (request.method != "GET") return WebAnswer::Error(405, "Method not allowed.");
    const std::string live = "/api/live/";
    if (request.path.rfind(live, 0) == 0) return Live(request, request.path.substr(live.size()));
    if (request.path == "/api/views")
      return WebAnswer::Json(200, ApiAnswers::Views(directory.Views()));
    if (request.path == "/api/status")
      return WebAnswer::Json(
          200, ApiAnswers::Status(directory.RecorderName(), version, directory.Views(),
                                  directory.RecordingsRoot()));
    return WebAnswer::Error(404, "No such thing here.");
  }
};

WebService::WebService(ViewDirectory& directory, std::string version)
    : impl_(std::make_unique<Impl>(directory, std::move(version))) {}

WebService::~WebService() {
  Stop();
}

bool WebService::Start(const std::string& dataFolder, const std::string& databaseUrl,
                       std::string& message, std::string& errorText) {
  // Both outputs start empty, so the three outcomes stay apart: false with errorText, true with
  // message (page off or no user), or true with both empty (serving).
  message.clear();
  errorText.clear();
  Impl& d = *impl_;
  std::string reason;
  if (!ReadWebSettings(d.settings, reason)) {
    errorText = "the web page is not served: " + reason;
    return false;
  }
  if (!d.settings.enabled) {
    message = "the web page is off (Web/Listen=off)";
    return true;
  }
  d.login = std::make_unique<WebLogin>(dataFolder, databaseUrl);
  bool any = false;
  if (!d.login->HasUsers(any, reason)) {
    errorText = "the web page is not served: its users cannot be read: " + reason;
    return false;
  }
  // No user is no failure: Start returns true but makes no server, so Serving() stays false.
  if (!any) {
    message =
        "the web page is not served: it has no user yet. Add one with "
        "\"vistrelon-cli user add NAME --role admin --password-stdin\" and restart the recorder";
    return true;
  }
  CertificateFiles certificate{d.settings.certificate, d.settings.key};
  // A certificate is made only when none is configured, and ReadWebSettings already requires
  // certificate and key together. Its folder is "web" appended directly to dataFolder.
  if (certificate.certificate.empty() &&
      !ServerCertificate::EnsureMade(dataFolder + "web", certificate, reason)) {
    errorText = "the web page is not served: " + reason;
    return false;
  }
  d.files = std::make_unique<StaticFiles>(StaticFiles::FindRoot());
  d.directory.Conversions()->SetLimit(d.settings.maxConversions);
  d.worker = std::make_unique<WebWorker>();
  d.pictures = std::make_unique<WebWorker>();
  // The handler holds the Impl by reference, so the server must not outlive it; the destructor's
  // Stop ends the server first.
  d.server = std::make_unique<WebServer>(
      [&d](WebRequest request, Reply reply) { d.Handle(std::move(request), std::move(reply)); });
  if (!d.server->Start(d.settings, certificate, reason)) {
    d.server.reset();
    errorText = "the web page is not served: " + reason;
    return false;
  }
  return true;
}

void WebService::Stop() {
  Impl& d = *impl_;
  // The server stops first, so no new job is posted while each worker is destroyed; destroying a
  // worker drops its queued jobs and waits for the running one.
  if (d.server) d.server->Stop();
  d.worker.reset();
  d.pictures.reset();
  d.server.reset();
}

bool WebService::Serving() const {
  return impl_->server != nullptr;
}

int WebService::Port() const {
  return impl_->server ? impl_->server->Port() : 0;
}

std::vector<std::string> WebService::Addresses() const {
  if (!impl_->server) return {};
  return AddressesFor(impl_->settings, Port());
}

std::vector<std::string> WebService::AddressesFor(const WebSettings& settings, int port) {
  const auto url = [&](const std::string& host) {
    return "https://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(port) + "/";
  };
  if (!settings.host.empty() && settings.host != "0.0.0.0" && settings.host != "::")
    return {url(settings.host)};
  std::vector<std::string> addresses{url(ServerCertificate::HostName())};
  for (const auto& address : ServerCertificate::HostAddresses()) addresses.push_back(url(address));
  return addresses;
}

}  // namespace vistrelon::web
