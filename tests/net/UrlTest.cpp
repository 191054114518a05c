#include "net/Url.h"

#include <gtest/gtest.h>

#include "net/HostField.h"
#include "net/HttpFunctions.h"

namespace vistrelon {
namespace {

struct SplitCase {
  const char* text;
  const char* scheme;
  const char* user;      // nullptr: no user information
  const char* password;  // nullptr: no password
  const char* host;
  bool bracketed;
  const char* port;  // nullptr: no ":" after the host
  const char* path;
  const char* query;
};

TEST(Url, SplitsTheHardCases) {
  const SplitCase cases[] = {
      {"http://cam/video.mjpg", "http", nullptr, nullptr, "cam", false, nullptr, "/video.mjpg", ""},
      {"rtsp://[fe80::1]:8554/live?x=1", "rtsp", nullptr, nullptr, "fe80::1", true, "8554", "/live",
       "?x=1"},
      {"rtsp://[::1]/", "rtsp", nullptr, nullptr, "::1", true, nullptr, "/", ""},
      {"http://u:p@[::ffff:10.0.0.5]:81", "http", "u", "p", "::ffff:10.0.0.5", true, "81", "", ""},
      // The user information runs to the last "@"; user and password part at the first ":".
      {"http://admin:p@ss:w@cam:80/x", "http", "admin", "p@ss:w", "cam", false, "80", "/x", ""},
      {"http://op%3Aer%40tor:p%2Fw%3F%23%25@cam/", "http", "op:er@tor", "p/w?#%", "cam", false,
       nullptr, "/", ""},
      // A "%" that starts no escape stays as it is.
      {"http://a%zz:b%4@cam/", "http", "a%zz", "b%4", "cam", false, nullptr, "/", ""},
      {"http://admin:@cam/", "http", "admin", "", "cam", false, nullptr, "/", ""},
      {"http://@cam/", "http", "", nullptr, "cam", false, nullptr, "/", ""},
      // Empty port: the ":" is there, the number is not.
      {"http://cam:/x", "http", nullptr, nullptr, "cam", false, "", "/x", ""},
      {"rtsp://[::1]:", "rtsp", nullptr, nullptr, "::1", true, "", "", ""},
      // "/" ends the authority: this is host "admin", port "12", and "@" in the path.
      {"http://admin:12/ab@cam", "http", nullptr, nullptr, "admin", false, "12", "/ab@cam", ""},
      {"http://host:8080/a?user=x:y@z", "http", nullptr, nullptr, "host", false, "8080", "/a",
       "?user=x:y@z"},
      {"http://cam#frag", "http", nullptr, nullptr, "cam", false, nullptr, "#frag", ""},
      {"cam.local:81/x", "", nullptr, nullptr, "cam.local", false, "81", "/x", ""},
      {"", "", nullptr, nullptr, "", false, nullptr, "", ""},
      // The port is what follows the last ":", as written.
      {"http://a:b:c/", "http", nullptr, nullptr, "a:b", false, "c", "/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Url url;
    ASSERT_TRUE(Url::Split(c.text, url));
    EXPECT_EQ(url.fault, Url::Fault::kNone);
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.hasUser, c.user != nullptr);
    EXPECT_EQ(url.user, c.user ? c.user : "");
    EXPECT_EQ(url.hasPassword, c.password != nullptr);
    EXPECT_EQ(url.password, c.password ? c.password : "");
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.bracketed, c.bracketed);
    EXPECT_EQ(url.hasPort, c.port != nullptr);
    EXPECT_EQ(url.port, c.port ? c.port : "");
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(url.query, c.query);
  }
}

TEST(Url, SaysWhatIsWrongWithABracketedHost) {
  Url url;
  EXPECT_FALSE(Url::Split("rtsp://[::1/live", url));
  EXPECT_EQ(url.fault, Url::Fault::kNoClosingBracket);
  EXPECT_EQ(url.host, "[::1");
  EXPECT_FALSE(Url::Split("rtsp://u:p@[::1]x:80/live", url));
  EXPECT_EQ(url.fault, Url::Fault::kTextAfterBracket);
  EXPECT_EQ(url.afterBracket, "x:80");
  EXPECT_EQ(url.user, "u");
}

TEST(Url, ComposesWhatItSplitsWithTheLoginEncoded) {
  const struct {
    const char* text;
    const char* composed;
  } cases[] = {
      {"http://cam/video.mjpg", "http://cam/video.mjpg"},
      {"rtsp://[fe80::1]:8554/live?x=1", "rtsp://[fe80::1]:8554/live?x=1"},
      {"http://admin:p@ss:w@cam:80/x", "http://admin:p%40ss%3Aw@cam:80/x"},
      {"http://op%3Aer%40tor:p%2Fw@cam/", "http://op%3Aer%40tor:p%2Fw@cam/"},
      {"http://admin:@cam/", "http://admin:@cam/"},
      {"http://cam:/x", "http://cam:/x"},
      {"cam.local:81/x", "cam.local:81/x"},
  };
  for (const auto& c : cases) {
    Url url;
    ASSERT_TRUE(Url::Split(c.text, url)) << c.text;
    EXPECT_EQ(url.Compose(), c.composed) << c.text;
    Url again;
    ASSERT_TRUE(Url::Split(url.Compose(), again)) << c.text;
    EXPECT_EQ(again.user, url.user) << c.text;
    EXPECT_EQ(again.password, url.password) << c.text;
    EXPECT_EQ(again.host, url.host) << c.text;
  }
}

TEST(Url, KnowsEachSchemesDefaultPort) {
  EXPECT_EQ(DefaultPort("http"), 80);
  EXPECT_EQ(DefaultPort("HTTPS"), 443);
  EXPECT_EQ(DefaultPort("Rtsp"), 554);
  EXPECT_EQ(DefaultPort("ftp"), 0);
  EXPECT_EQ(DefaultPort(""), 0);
  EXPECT_EQ(DefaultPort(StreamProtocol::kRtsp), 554);
  EXPECT_EQ(DefaultPort(StreamProtocol::kHttp), 80);
  Url url;
  ASSERT_TRUE(Url::Split("rtsp://cam/", url));
  EXPECT_EQ(url.PortNumber(DefaultPort(url.scheme)), 554);
  ASSERT_TRUE(Url::Split("rtsp://cam:/", url));
  EXPECT_EQ(url.PortNumber(554), 554);
  ASSERT_TRUE(Url::Split("rtsp://cam:65536/", url));
  EXPECT_EQ(url.PortNumber(554), 0);
  ASSERT_TRUE(Url::Split("rtsp://cam:+80/", url));
  EXPECT_EQ(url.PortNumber(554), 0);
  EXPECT_EQ(UrlScheme("RTSP://cam"), "rtsp");
  EXPECT_EQ(UrlScheme("a b://cam"), "");
  EXPECT_EQ(UrlScheme("cam:80"), "");
}

// The readers of URLs share the splitting: where they accept a URL, they see the same parts.
TEST(Url, EveryReaderSeesTheSameParts) {
  const struct {
    const char* url;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* masked;
  } cases[] = {
      {"http://[::1]:8080/a@b", "::1", 8080, "", "", "http://[::1]:8080/a@b"},
      {"http://admin:12/ab@cam", "admin", 12, "", "", "http://admin:12/ab@cam"},
      {"http://adm%20in:p%40ss@cam:81/x", "cam", 81, "adm in", "p@ss",
       "http://adm%20in:*****@cam:81/x"},
      {"http://admin:p@ss@cam/x", "cam", 80, "admin", "p@ss", "http://admin:*****@cam/x"},
      {"http://cam:/x", "cam", 80, "", "", "http://cam:/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    UrlParts parts;
    ASSERT_TRUE(SplitURL(c.url, parts));
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.userName, c.user);
    EXPECT_EQ(parts.password, c.password);
    EXPECT_EQ(MaskUrlPassword(c.url), c.masked);
  }
  HostField field;
  std::string problem;
  ASSERT_TRUE(SplitHostField("rtsp://adm%20in:p%40ss@[fe80::1]:8554/live?x=1", field, problem))
      << problem;
  EXPECT_EQ(field.protocol, "rtsp");
  EXPECT_EQ(field.user, "adm in");
  EXPECT_EQ(field.password, "p@ss");
  EXPECT_EQ(field.host, "[fe80::1]");
  EXPECT_EQ(field.port, "8554");
  EXPECT_EQ(field.path, "/live");
  EXPECT_EQ(field.query, "?x=1");
  // Each reader keeps its own rules: the host field refuses an empty port, the HTTP reader
  // takes it as the default one.
  EXPECT_FALSE(SplitHostField("cam:/x", field, problem));
  EXPECT_EQ(problem, "the port \"\" in the host is not a number from 1 to 65535");
  EXPECT_FALSE(SplitHostField("[::1]x", field, problem));
  EXPECT_EQ(problem, "the host \"[::1]x\" has \"x\" after its address");
  EXPECT_FALSE(SplitHostField("[::1", field, problem));
  EXPECT_EQ(problem, "the host \"[::1\" is not an IPv6 address in brackets");
  EXPECT_FALSE(SplitHostField("cam#1", field, problem));
  EXPECT_EQ(problem, "the host name \"cam#1\" holds a character a host name cannot hold (\"#\")");
}

}  // namespace
}  // namespace vistrelon
