#include "net/HttpFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/LocalServer.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using testsupport::LocalServer;

TEST(BuildURL, TrimsHostAndFallsBackToPort80) {
  std::string url;
  EXPECT_FALSE(BuildURL("   ", "80", "", "", "/", "", url));
  EXPECT_EQ(url, "");
  struct Case {
    const char* port;
    int expected;
  } cases[] = {{"0", 80}, {"65536", 80}, {"abc", 80}, {"", 80}, {"8080", 8080}, {" 81 ", 81}};
  for (const auto& c : cases) {
    ASSERT_TRUE(BuildURL(" cam.local ", c.port, "", "", "/video.mjpg", "?res=1", url));
    UrlParts parts;
    ASSERT_TRUE(SplitURL(url, parts)) << url;
    EXPECT_EQ(parts.host, "cam.local");
    EXPECT_EQ(parts.port, c.expected) << c.port;
    EXPECT_EQ(parts.urlPath, "/video.mjpg");
    EXPECT_EQ(parts.extraInfo, "?res=1");
  }
}

TEST(BuildURL, TheViewsProtocolChoosesSchemeAndDefaultPort) {
  struct Case {
    const char* protocol;
    const char* port;
    const char* expected;
  } cases[] = {
      {"rtsp", "", "rtsp://op:p%40ss@cam.local/Streaming/Channels/101?a=1"},
      {" RTSP ", "554", "rtsp://op:p%40ss@cam.local/Streaming/Channels/101?a=1"},
      {"rtsp", "8554", "rtsp://op:p%40ss@cam.local:8554/Streaming/Channels/101?a=1"},
      {"rtsp", "80", "rtsp://op:p%40ss@cam.local:80/Streaming/Channels/101?a=1"},
      {"rtsp", "0", "rtsp://op:p%40ss@cam.local/Streaming/Channels/101?a=1"},
      {"rtsp", "abc", "rtsp://op:p%40ss@cam.local/Streaming/Channels/101?a=1"},
      {"http", "", "http://op:p%40ss@cam.local/Streaming/Channels/101?a=1"},
      {"http", "554", "http://op:p%40ss@cam.local:554/Streaming/Channels/101?a=1"},
      // A view of the first release has no protocol; one that names no known protocol is
      // treated as such a view.
      {"", "8080", "http://op:p%40ss@cam.local:8080/Streaming/Channels/101?a=1"},
      {"rtsps", "", "http://op:p%40ss@cam.local/Streaming/Channels/101?a=1"},
  };
  for (const auto& c : cases) {
    std::string url;
    ASSERT_TRUE(BuildURL(ProtocolFromText(c.protocol), " cam.local ", c.port, "op", "p@ss",
                         "Streaming/Channels/101", "a=1", url))
        << c.protocol;
    EXPECT_EQ(url, c.expected) << "protocol \"" << c.protocol << "\", port \"" << c.port << "\"";
  }
  std::string url = "old";
  EXPECT_FALSE(BuildURL(StreamProtocol::kRtsp, " ", "554", "", "", "/cam", "", url));
  EXPECT_EQ(url, "");
  // The form without a protocol composes http URLs.
  ASSERT_TRUE(BuildURL("[::1]", "554", "", "", "/cam", "", url));
  EXPECT_EQ(url, "http://[::1]:554/cam");
  ASSERT_TRUE(BuildURL(StreamProtocol::kRtsp, "::1", "", "", "", "/cam", "", url));
  EXPECT_EQ(url, "rtsp://[::1]/cam");
}

TEST(BuildURL, CredentialsWithReservedCharactersRoundTrip) {
  const std::string user = "op:er@tor", password = "p@ss:w/rd?#% &=\\\"";
  std::string url;
  ASSERT_TRUE(BuildURL("10.1.2.3", "8081", user, password, "cgi/video", "a=b", url));
  for (char c : url) EXPECT_TRUE(c >= 32 && c <= 127) << url;
  InternetHandle root;
  ConnectionHandle connection;
  std::string path, extra, error;
  ASSERT_TRUE(ConnectToURL(url, root, connection, path, extra, error)) << error;
  EXPECT_EQ(connection->userName, user);
  EXPECT_EQ(connection->password, password);
  EXPECT_EQ(connection->host, "10.1.2.3");
  EXPECT_EQ(connection->port, 8081);
  EXPECT_EQ(path, "/cgi/video");
  EXPECT_EQ(extra, "?a=b");
  EXPECT_EQ(root->agent, "ConnectToURL");
  EXPECT_TRUE(root->directAccess);
}

TEST(MaskUrlPassword, HidesEveryCharacterOfThePassword) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://admin:se/cret@127.0.0.1:1/x", "http://admin:*****@127.0.0.1:1/x"},
      {"http://admin:a?b=c@cam/x?y=1", "http://admin:*****@cam/x?y=1"},
      {"http://admin:a#b@cam:8080/x", "http://admin:*****@cam:8080/x"},
      {"http://admin:p@ss@cam/x", "http://admin:*****@cam/x"},
      {"http://admin:p:w:d@cam/x", "http://admin:*****@cam/x"},
      {"http://admin:p@ss/w?r#d@cam:81/video.mjpg", "http://admin:*****@cam:81/video.mjpg"},
      {"http://admin:/?#@:@cam/", "http://admin:*****@cam/"},
      {"http://admin:@cam/", "http://admin:*****@cam/"},
      {"http://admin:pw@cam:8080/a?b=1", "http://admin:*****@cam:8080/a?b=1"},
      {"http://a%40b:p%3Aw%40@host/", "http://a%40b:*****@host/"},
      // No login: nothing to hide, also where the path or query holds ":" and "@".
      {"http://admin@host/a", "http://admin@host/a"},
      {"http://host:8080/a?user=x:y@z", "http://host:8080/a?user=x:y@z"},
      {"http://[::1]:8080/a@b", "http://[::1]:8080/a@b"},
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(MaskUrlPassword(url), shown) << url;
}

TEST(ConnectToURL, RefusesWhatCannotBeSplit) {
  const std::string prefix =
      "ConnectToURL exception: The constituent parts of the specified URL could not be "
      "determined.";
  const std::string cases[] = {
      "http://" + std::string(1024, 'h') + "/",
      "not a url",
      "ftp://host/x",
      "http:///path",
      "http://host:99999/",
      "http://host:12ab/",
      "http://" + std::string(200, 'u') + ":p@h/",
  };
  for (const auto& url : cases) {
    InternetHandle root;
    ConnectionHandle connection;
    std::string path, extra, error;
    EXPECT_FALSE(ConnectToURL(url, root, connection, path, extra, error)) << url;
    EXPECT_EQ(error, prefix) << url;
  }
}

TEST(FetchURLText, TurnsLineFeedsIntoCrLfAndStopsAtZero) {
  LocalServer server;
  server.Server().Get("/text", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string("a\r\nb\nc\0hidden", 13), "text/plain");
  });
  server.Server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100000, 'x'), "text/plain");
  });
  InternetHandle root;
  ASSERT_TRUE(OpenInternetHandle(root, ""));
  std::string text;
  ASSERT_TRUE(FetchURLText(root, server.Url("/text"), text));
  EXPECT_EQ(text, "a\r\r\nb\r\nc");
  ASSERT_TRUE(FetchURLText(root, server.Url("/big"), text));
  EXPECT_EQ(text.size(), 16384u);
  const testsupport::ReservedPort nobody;
  EXPECT_FALSE(FetchURLText(root, nobody.Url("/x"), text));
}

TEST(FetchURLText, AnswersDigestChallengeWithUrlCredentials) {
  testsupport::Simulator sim({"--auth", "digest", "--user", "cam", "--password", "s3:c@t"});
  std::string url;
  ASSERT_TRUE(
      BuildURL("127.0.0.1", std::to_string(sim.Port()), "cam", "s3:c@t", "/image.jpg", "", url));
  InternetHandle root;
  ASSERT_TRUE(OpenInternetHandle(root, ""));
  std::string text;
  ASSERT_TRUE(FetchURLText(root, url, text));
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(text[1]), 0xD8);
}

// A download ended by a limit says which: the whole download's time, or the stall limit.
TEST(INetDownloadFile, SaysWhichLimitEndedIt) {
  LocalServer server;
  std::atomic<bool> done{false};
  // One byte, then nothing for as long as the test runs.
  server.Server().Get("/stall.txt", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain",
                                     [&](std::size_t offset, httplib::DataSink& sink) {
                                       if (offset == 0) return sink.write(";", 1);
                                       for (int i = 0; i < 200 && !done; ++i)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                       return false;
                                     });
  });
  testsupport::TempDir dir;
  int status = 0;
  std::string error;
  struct Case {
    std::chrono::milliseconds total;
    std::chrono::seconds stall;
    const char* text;
  } cases[] = {
      {std::chrono::milliseconds(1000), std::chrono::seconds(30),
       "INetDownloadFile exception: The download did not end within its time limit of 1 s."},
      {std::chrono::milliseconds(60000), std::chrono::seconds(2),
       "INetDownloadFile exception: The download stalled: less than one byte a second for its "
       "stall limit of 2 s."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(INetDownloadFile(server.Url("/stall.txt"), dir.Path() + "f.txt", status, error, 0,
                                  c.total, c.stall));
    EXPECT_EQ(error, c.text);
  }
  done = true;
}

TEST(INetDownloadFile, WritesTheAnswerOrNothing) {
  LocalServer server;
  server.Server().Get("/CameraModel.txt", [](const httplib::Request& req, httplib::Response& res) {
    EXPECT_EQ(req.get_header_value("User-Agent"), "INetDownloadFile");
    res.set_content("[Model]\r\nURLPath=/x\r\n", "text/plain");
  });
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "models.txt";
  int status = 0;
  std::string error;
  ASSERT_TRUE(INetDownloadFile(server.Url("/CameraModel.txt"), file, status, error)) << error;
  EXPECT_EQ(status, 200);
  EXPECT_EQ(testsupport::ReadFile(file), "[Model]\r\nURLPath=/x\r\n");

  const std::string missing = dir.Path() + "missing.txt";
  EXPECT_FALSE(INetDownloadFile(server.Url("/nothing.txt"), missing, status, error));
  EXPECT_EQ(status, 404);
  EXPECT_EQ(error,
            "INetDownloadFile exception: The service returned an unexpected HTTP status code: 404");
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A limit protects callers from a download of any size; the old file stays as it was.
  EXPECT_FALSE(INetDownloadFile(server.Url("/CameraModel.txt"), file, status, error, 10));
  EXPECT_NE(error.find("larger than 10 bytes"), std::string::npos) << error;
  EXPECT_EQ(testsupport::ReadFile(file), "[Model]\r\nURLPath=/x\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

  const testsupport::ReservedPort nobody;
  EXPECT_FALSE(INetDownloadFile(nobody.Url("/x"), missing, status, error));
  EXPECT_EQ(error,
            "INetDownloadFile exception: A connection to the specified Internet URL could not be "
            "established.");
}

}  // namespace
}  // namespace vistrelon
