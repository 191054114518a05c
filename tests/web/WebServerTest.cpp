// The HTTPS server against real clients over loopback: TLS only from 1.2, plain HTTP redirected,
// the headers every answer carries, and each limit on what a client may send or hold.
#include "web/WebServer.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/TestSupport.h"
#include "support/TlsClient.h"
#include "web/ServerCertificate.h"

namespace vistrelon::web {
namespace {

using namespace std::chrono_literals;
using testsupport::HttpsExchange;
using testsupport::TlsClient;

class WebServerTest : public ::testing::Test {
 protected:
  void StartServer(WebLimits limits = {}) {
    std::string error;
    ASSERT_TRUE(ServerCertificate::EnsureMade(folder_.Path() + "web", files_, error)) << error;
    server_ = std::make_unique<WebServer>(
        [this](WebRequest request, std::function<void(WebAnswer)> reply) {
          ++handled_;
          // From another thread, as the handlers that read the database answer.
          std::thread([request, reply] {
            reply(WebAnswer::Text(200, request.method + " " + request.path + " " + request.query +
                                           " " + request.body));
          }).detach();
        },
        limits);
    WebSettings settings;
    ASSERT_TRUE(ParseListen("127.0.0.1:0", settings, error)) << error;
    ASSERT_TRUE(server_->Start(settings, files_, error)) << error;
    port_ = server_->Port();
  }
  void SetUp() override { StartServer(); }

  testsupport::TempDir folder_;
  CertificateFiles files_;
  std::unique_ptr<WebServer> server_;
  int port_ = 0;
  std::atomic<int> handled_{0};
};

TEST_F(WebServerTest, AnswersOverTlsWithItsHeadersAndRedirectsPlainHttp) {
  const auto reply = HttpsExchange(port_, "POST", "/api/x%20y?a=1", "", "body");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "POST /api/x y a=1 body");
  EXPECT_EQ(reply.headers.at("x-frame-options"), "DENY");
  EXPECT_EQ(reply.headers.at("referrer-policy"), "no-referrer");
  EXPECT_EQ(reply.headers.at("cache-control"), "no-store");
  EXPECT_EQ(reply.headers.at("content-security-policy").rfind("default-src 'self'", 0), 0u);

  // The certificate the server shows is the one whose pin `web info` prints.
  CertificateFacts facts;
  std::string error;
  ASSERT_TRUE(ServerCertificate::ReadFacts(files_.certificate, facts, error)) << error;
  TlsClient pinned(port_);
  std::string pin;
  ASSERT_TRUE(pinned.Handshake(0, &pin));
  EXPECT_EQ(pin, facts.pin);

  // HEAD: the headers a GET would have, no body (the next answer on the connection is whole).
  TlsClient head(port_);
  ASSERT_TRUE(head.Handshake());
  head.Send(
      "HEAD /x HTTP/1.1\r\nHost: h\r\n\r\nGET /y HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  const std::string both = head.ReadAll();
  const auto headReply = testsupport::ParseHttpReply(both);
  EXPECT_EQ(headReply.headers.at("content-length"), "9");  // "HEAD /x  "
  EXPECT_EQ(both.find("HEAD /x"), std::string::npos);
  EXPECT_NE(both.find("GET /y"), std::string::npos) << both;

  // Older TLS is refused.
  TlsClient old(port_);
  EXPECT_FALSE(old.Handshake(TLS1_1_VERSION));

  // Plain HTTP to the same port: a redirect, not a reset.
  TlsClient plain(port_);
  plain.Send("GET /grid?v=2 HTTP/1.1\r\nHost: camera-box:8443\r\n\r\n");
  auto redirect = testsupport::ParseHttpReply(plain.ReadAll());
  EXPECT_EQ(redirect.status, 308);
  EXPECT_EQ(redirect.headers["location"], "https://camera-box:8443/grid?v=2");
  // A Host header that tries to carry more than a host does not make it into the address.
  TlsClient forged(port_);
  forged.Send("GET / HTTP/1.1\r\nHost: evil.example/@x\r\n\r\n");
  EXPECT_EQ(testsupport::ParseHttpReply(forged.ReadAll()).headers["location"],
            "https://localhost:" + std::to_string(port_) + "/");
}

TEST_F(WebServerTest, RequestsBeyondTheLimitsOrWithHostilePathsAreRefused) {
  struct Case {
    const char* name;
    std::string request;
    int status;
    bool mayBeCut = false;
  } cases[] = {
      {"a head of 20 KiB",
       "GET / HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(20 * 1024, 'a') + "\r\n\r\n", 431},
      {"a body of 1 MiB", "POST /api/login HTTP/1.1\r\nHost: h\r\nContent-Length: 1048576\r\n\r\n",
       413},
      {"a chunked body over the limit",
       "POST /api/login HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n20000\r\n" +
           std::string(0x20000, 'x') + "\r\n0\r\n\r\n",
       413, true},
      {"dot-dot", "GET /a/../etc/passwd HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"encoded dot-dot", "GET /%2e%2E/etc/passwd HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"a NUL", "GET /index.html%00.png HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"a backslash", "GET /..%5c..%5cetc HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"a bad escape", "GET /%zz HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"not a path", "GET http://other/ HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"not HTTP", "HELLO\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    TlsClient client(port_);
    ASSERT_TRUE(client.Handshake()) << c.name;
    client.Send(c.request);
    const auto reply = testsupport::ParseHttpReply(client.ReadAll());
    // A client still sending when the server closes may see its answer lost to the reset.
    if (reply.status != 0 || !c.mayBeCut) {
      EXPECT_EQ(reply.status, c.status) << c.name;
    }
    EXPECT_TRUE(client.ClosedWithin(2s)) << c.name;
  }
  EXPECT_EQ(handled_.load(), 0);
}

TEST_F(WebServerTest, ConnectionsBeyondTwoHundredAreClosedAtOnce) {
  std::vector<std::unique_ptr<TlsClient>> clients;
  for (int i = 0; i < 250; ++i) clients.push_back(std::make_unique<TlsClient>(port_));
  // The first 200 are held (they have 10 s to speak); the other 50 are closed at once.
  std::this_thread::sleep_for(1s);
  int closed = 0;
  for (auto& client : clients) closed += client->ClosedWithin(1ms) ? 1 : 0;
  EXPECT_EQ(closed, 50);
  EXPECT_EQ(server_->OpenConnections(), 200);
  clients.clear();
  // With them gone, the server answers again.
  for (int i = 0; i < 50 && server_->OpenConnections() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(HttpsExchange(port_, "GET", "/").status, 200);
}

TEST_F(WebServerTest, ASlowClientIsClosedAfterTenSecondsAndASilentOneAfterTheIdleTime) {
  TlsClient slow(port_);
  ASSERT_TRUE(slow.Handshake());
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  for (const char c : std::string("GET / HTTP/1.1\r\nHost: h\r\n")) {
    if (!slow.Send(std::string(1, c)) || slow.ClosedWithin(5s)) {
      closed = true;
      break;
    }
  }
  EXPECT_TRUE(closed);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 9s);
  EXPECT_LE(took, 15s);
  EXPECT_EQ(handled_.load(), 0);

  // Between requests on a kept connection the idle time applies (short here).
  server_.reset();
  WebLimits limits;
  limits.idleSeconds = 1;
  StartServer(limits);
  TlsClient kept(port_);
  ASSERT_TRUE(kept.Handshake());
  kept.Send("GET /a HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(kept.ClosedWithin(5s));
  EXPECT_EQ(handled_.load(), 1);
}

}  // namespace
}  // namespace vistrelon::web
