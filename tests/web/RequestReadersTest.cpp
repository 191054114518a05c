// What the server reads of a client by its own code, and the settings that place it: tables of
// the forms that must pass and of those that must not.
#include <gtest/gtest.h>

#include "web/CookieHeader.h"
#include "web/JsonText.h"
#include "web/QueryString.h"
#include "web/RequestTarget.h"
#include "web/WebSettings.h"

namespace vistrelon::web {
namespace {

// A target must begin with "/". Escapes are read before the segments are checked, so "%2E%2e"
// counts as "..", "%5c" as a backslash and "%0d%0a" as a line break. Only "." or ".." as a whole
// segment is refused, so "..b" passes. Only the part before "?" is checked, which lets "../.."
// stand in the query.
TEST(RequestTargetTest, DecodesPathsAndRefusesWhatCouldLeaveTheFolder) {
  struct Case {
    const char* target;
    bool ok;
    const char* path;
    const char* query;
  } cases[] = {
      {"/", true, "/", ""},
      {"/api/views?x=1", true, "/api/views", "x=1"},
      {"/a%20b/c.js", true, "/a b/c.js", ""},
      {"/a/..b/c", true, "/a/..b/c", ""},
      {"/a/b?../..", true, "/a/b", "../.."},
      {"/..", false, "", ""},
      {"/a/./b", false, "", ""},
      {"/a/%2E%2e/b", false, "", ""},
      {"/a/%2e", false, "", ""},
      {"/%00", false, "", ""},
      {"/a%5c..%5cb", false, "", ""},
      {"/a%0d%0aX: y", false, "", ""},
      {"/%", false, "", ""},
      {"/%4", false, "", ""},
      {"/%g0", false, "", ""},
      {"", false, "", ""},
      {"a/b", false, "", ""},
      {"http://host/", false, "", ""},
      {"*", false, "", ""},
  };
  // The path and the query are compared only after a successful split, because a refused target
  // has no defined output.
  for (const auto& c : cases) {
    std::string path, query;
    EXPECT_EQ(RequestTarget::Split(c.target, path, query), c.ok) << c.target;
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.target;
      EXPECT_EQ(query, c.query) << c.target;
    }
  }
}

TEST(QueryStringTest, ReadsValuesAndRefusesBadEscapesAndFloods) {
  std::map<std::string, std::string> values;
  // "+" reads as a space and "%40"/"%26" as "@"/"&". The empty pair between "&&" is skipped,
  // "flag" without "=" still becomes a key, and of the two "user" values the first is the one
  // kept.
  ASSERT_TRUE(QueryString::Parse("user=Ann+Lee&password=p%40ss%26word&&flag&user=second", values));
  EXPECT_EQ(values["user"], "Ann Lee");
  EXPECT_EQ(values["password"], "p@ss&word");
  EXPECT_EQ(values.count("flag"), 1u);
  // An escape that is not followed by two hex digits fails the whole parse.
  EXPECT_FALSE(QueryString::Parse("a=%zz", values));
  std::string many;
  for (int i = 0; i < 65; ++i) many += "k" + std::to_string(i) + "=1&";
  // 65 pairs are more than the parser takes, so a flood of keys is refused outright rather than
  // cut short.
  EXPECT_FALSE(QueryString::Parse(many, values));
}

TEST(CookieHeaderTest, FindsTheNamedCookieOnly) {
  EXPECT_EQ(CookieHeader::Find("a=1; __Host-s=abc; b=2", "__Host-s"), "abc");
  // A name must match the whole cookie name, so "x__Host-s" does not count, and surrounding double
  // quotes are taken off the value.
  EXPECT_EQ(CookieHeader::Find("x__Host-s=no; __Host-s=\"q\"", "__Host-s"), "q");
  // When a name appears twice, the first value is returned.
  EXPECT_EQ(CookieHeader::Find("__Host-s=first;__Host-s=second", "__Host-s"), "first");
  // A cookie written without "=" gives an empty result, the same as one that is absent.
  EXPECT_EQ(CookieHeader::Find("a=1; b", "b"), "");
  EXPECT_EQ(CookieHeader::Find("", "a"), "");
}

TEST(JsonTextTest, QuotesSoThatNothingBreaksOut) {
  EXPECT_EQ(JsonText::Quoted("Yard's \"gate\"\\"), "\"Yard's \\\"gate\\\"\\\\\"");
  EXPECT_EQ(JsonText::Quoted("a\nb\x01"), "\"a\\u000ab\\u0001\"");
  // Valid UTF-8 is passed through as its raw bytes, not escaped.
  EXPECT_EQ(JsonText::Quoted("Caf\xC3\xA9"), "\"Caf\xC3\xA9\"");
  // Broken UTF-8 (a lone continuation byte, an overlong form, a surrogate) is replaced.
  EXPECT_EQ(JsonText::Quoted("\x80\xC0\xAF\xED\xA0\x80"),
            "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"");
}

// An IPv6 host needs brackets, which are dropped from the stored host. A bare IPv6 address, a
// missing port, a port over 65535 and a host with characters such as ";" are all refused.
TEST(WebSettingsTest, ListenTakesAPortAHostOrOff) {
  struct Case {
    const char* text;
    bool ok;
    bool enabled;
    const char* host;
    int port;
  } cases[] = {
      {":8443", true, true, "", 8443},
      {" 192.168.1.5:9000 ", true, true, "192.168.1.5", 9000},
      {"[::1]:8443", true, true, "::1", 8443},
      {"camera-box.local:443", true, true, "camera-box.local", 443},
      {"OFF", true, false, "", 8443},
      {"8443", false, false, "", 0},
      {":", false, false, "", 0},
      {":65536", false, false, "", 0},
      {":84a3", false, false, "", 0},
      {"::1:8443", false, false, "", 0},
      {"[::1]8443", false, false, "", 0},
      {"host;rm:8443", false, false, "", 0},
      {"", false, false, "", 0},
  };
  for (const auto& c : cases) {
    WebSettings settings;
    std::string reason;
    // Every refusal gives a reason that contains the same phrase, checked just below.
    EXPECT_EQ(ParseListen(c.text, settings, reason), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_NE(reason.find("is no address to listen on"), std::string::npos) << reason;
      continue;
    }
    // The host and port are compared only when the address is enabled, so the port in the "OFF"
    // row is never checked.
    EXPECT_EQ(settings.enabled, c.enabled) << c.text;
    if (c.enabled) {
      EXPECT_EQ(settings.host, c.host) << c.text;
      EXPECT_EQ(settings.port, c.port) << c.text;
    }
  }
}

}  // namespace
}  // namespace vistrelon::web
