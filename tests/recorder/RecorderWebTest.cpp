// The recorder's web page as a client on the network meets it: the real recorder with a real RTSP
// camera, HTTPS over loopback. No page without a user; nothing of the API without a login or a
// token; a login that never says which half was wrong, is slowed after five failures and ends
// with Log Out or a new password; a forged Origin refused; the page's files never a step outside
// their folder; `vistrelon-cli web info` showing the certificate the server shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include "buildpaths/BuildPaths.h"
#include "engine/codec/JpegCodec.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"
#include "support/TlsClient.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HttpReply;
using testsupport::HttpsExchange;

class RecorderWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(home_.Path() + "~vistrelon_S.INI")
        << "[Recorder]\nSegmentSeconds=10\nRoot=" << home_.Path() << "rec\n"
        << "[Web]\nListen=127.0.0.1:0\n";
  }
  std::vector<std::string> Tool(std::vector<std::string> args) const {
    args.insert(args.begin(), buildpaths::Cli());
    return testsupport::InHome(home_.Path(), args);
  }
  int Run(const std::vector<std::string>& args, std::string& out, const std::string& input = "") {
    return testsupport::RunWithInput(Tool(args), input, out);
  }
  // Starts the recorder; the port of its page, 0 when it serves none (its lines in lines).
  int StartRecorder(std::vector<std::string>& lines) {
    recorder_ = std::make_unique<testsupport::ChildProcess>(
        testsupport::InHome(home_.Path(), {buildpaths::Recorder(), "--name", "r1"}));
    const auto end = std::chrono::steady_clock::now() + 30s;
    std::string line;
    const std::regex page("web page at https://127\\.0\\.0\\.1:([0-9]+)/");
    while (std::chrono::steady_clock::now() < end) {
      if (!recorder_->ReadLine(line, 500ms)) continue;
      lines.push_back(line);
      std::smatch m;
      if (std::regex_search(line, m, page)) return std::stoi(m[1]);
      if (line.find("web page is") != std::string::npos) return 0;
    }
    return 0;
  }
  // A view the recorder records all the time, of the camera (and of a second stream); its key.
  std::string AddRecordedView(const std::string& description, const testsupport::RtspCamera& camera,
                              const std::string& secondStream = "") {
    std::vector<std::string> args{"add-view",  "--description", description,
                                  "--host",    "127.0.0.1",     "--protocol",
                                  "rtsp",      "--port",        std::to_string(camera.Port()),
                                  "--path",    "/cam",          "--record",
                                  "continuous"};
    if (!secondStream.empty()) args.insert(args.end(), {"--second-stream", secondStream});
    std::string out;
    EXPECT_EQ(Run(args, out), 0) << out;
    const auto at = out.find("(key ");
    return at == std::string::npos ? "" : out.substr(at + 5, 32);
  }
  static std::string Cookie(const HttpReply& reply) {
    const auto it = reply.headers.find("set-cookie");
    if (it == reply.headers.end()) return "";
    return it->second.substr(0, it->second.find(';'));
  }
  HttpReply LogIn(const std::string& user, const std::string& password,
                  const std::string& headers = "") {
    return HttpsExchange(port_, "POST", "/api/login",
                         "Content-Type: application/x-www-form-urlencoded\r\n" + headers,
                         "user=" + user + "&password=" + password);
  }

  // The picture's size when the bytes are a JPEG that decodes whole; false otherwise.
  static bool DecodesAsJpeg(const std::string& bytes, int& width, int& height) {
    vistrelon::JpegDecoder decoder;
    vistrelon::Image image;
    std::string error;
    if (bytes.size() < 4 || bytes.compare(0, 2, "\xFF\xD8") != 0 ||
        !decoder.Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), image,
                        error))
      return false;
    width = image.width;
    height = image.height;
    return true;
  }
  // The view's snapshot once the recorder has a picture of it (it says 503 until then).
  HttpReply Snapshot(const std::string& key, const std::string& cookie) {
    HttpReply reply;
    const auto end = std::chrono::steady_clock::now() + 30s;
    do {
      reply = HttpsExchange(port_, "GET", "/api/snapshot/" + key + ".jpg", cookie);
      if (reply.status != 503) break;
      std::this_thread::sleep_for(300ms);
    } while (std::chrono::steady_clock::now() < end);
    return reply;
  }
  struct Picture {
    double at;
    int width;
    int height;
  };
  // Watches a view's live stream for some seconds as a WebSocket client (Python's standard
  // library); the JPEG pictures it got (binary messages after the text {"type":"jpeg"}), each
  // checked to decode, and how many other binary messages came.
  std::vector<Picture> WatchPictures(const std::string& path, const std::string& cookie,
                                     double seconds, int& others) {
    others = 0;
    const std::string folder = home_.Path() + "ws" + std::to_string(++watches_) + "/";
    std::filesystem::create_directories(folder);
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(
                  {"/usr/bin/python3",
                   std::string(buildpaths::SourceDir()) + "/tests/recorder/page/live_socket.py",
                   std::to_string(port_), cookie, path, std::to_string(seconds), folder},
                  out, 60s),
              0)
        << out;
    EXPECT_NE(out.find("S HTTP/1.1 101"), std::string::npos) << out;
    std::vector<Picture> pictures;
    std::istringstream lines(out);
    std::string line, previous;
    while (std::getline(lines, line)) {
      if (line.rfind("B ", 0) == 0 &&
          (previous.rfind("T ", 0) != 0 ||
           previous.substr(previous.find(' ', 2) + 1) != "{\"type\":\"jpeg\"}")) {
        ++others;
      } else if (line.rfind("B ", 0) == 0) {
        const auto space = line.find(' ', 2);
        Picture picture{std::stod(line.substr(2, space - 2)), 0, 0};
        EXPECT_TRUE(DecodesAsJpeg(testsupport::ReadFile(line.substr(space + 1)), picture.width,
                                  picture.height))
            << line;
        pictures.push_back(picture);
      }
      previous = line;
    }
    return pictures;
  }

  testsupport::TempDir home_;
  int watches_ = 0;
  std::unique_ptr<testsupport::ChildProcess> recorder_;
  int port_ = 0;
};

TEST_F(RecorderWebTest, NothingIsServedWithoutAUserAndNothingOfTheApiWithoutALogin) {
  testsupport::RtspCamera camera;
  std::string out;
  AddRecordedView("Gate", camera);
  ASSERT_EQ(Run({"add-view", "--description", "Yard <b>", "--host", "127.0.0.1"}, out), 0) << out;
  EXPECT_EQ(Run({"web", "info"}, out), 1);
  EXPECT_NE(out.find("there is no certificate yet"), std::string::npos) << out;

  // No user: the recorder records and serves no page, and says how to add a user.
  std::vector<std::string> lines;
  EXPECT_EQ(StartRecorder(lines), 0);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_NE(all.find("vistrelon-cli user add NAME --role admin --password-stdin"),
            std::string::npos)
      << all;
  EXPECT_EQ(recorder_->Stop(SIGTERM), 0);

  ASSERT_EQ(
      Run({"user", "add", "Ann", "--role", "admin", "--password-stdin"}, out, "correct horse\n"), 0)
      << out;
  lines.clear();
  port_ = StartRecorder(lines);
  ASSERT_GT(port_, 0);

  // Every API path is closed without a login, whatever the method.
  for (const char* path : {"/api/views", "/api/status", "/api/snapshot/x.jpg", "/api/live/x",
                           "/api/nothing", "/api/views/../status"}) {
    const auto reply = HttpsExchange(port_, "GET", path);
    EXPECT_TRUE(reply.status == 401 || reply.status == 400) << path << " " << reply.status;
    EXPECT_EQ(reply.headers.count("set-cookie"), 0u) << path;
  }
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/views", "Authorization: Bearer nonsense\r\n").status,
            401);
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/views",
                          "Cookie: __Host-vistrelon=" + std::string(43, 'A') + "\r\n")
                .status,
            401);

  // The page itself is open to anyone, and nothing outside its folder is reachable.
  const auto index = HttpsExchange(port_, "GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("login-form"), std::string::npos);
  EXPECT_EQ(HttpsExchange(port_, "GET", "/app.js").headers.at("content-type"),
            "text/javascript; charset=utf-8");
  for (const char* path :
       {"/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/..%2f..%2fetc%2fpasswd",
        "/%252e%252e/etc/passwd", "/web/../index.html", "/.hidden", "/index.html/", "/etc/passwd",
        "//etc/passwd", "/index.html%00.css"}) {
    const auto reply = HttpsExchange(port_, "GET", path);
    EXPECT_TRUE(reply.status == 400 || reply.status == 404) << path << " " << reply.status;
    EXPECT_EQ(reply.body.find("root:"), std::string::npos) << path;
  }
  EXPECT_EQ(HttpsExchange(port_, "DELETE", "/index.html").status, 405);

  // A wrong password and an unknown name get the same answer; the right one a private cookie.
  const auto wrong = LogIn("Ann", "wrong");
  const auto nobody = LogIn("Bob", "correct+horse");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(nobody.status, 401);
  EXPECT_EQ(wrong.body, nobody.body);
  const auto right = LogIn("ann", "correct+horse");
  ASSERT_EQ(right.status, 200) << right.body;
  const std::string setCookie = right.headers.at("set-cookie");
  for (const char* attribute :
       {"__Host-vistrelon=", "Secure", "HttpOnly", "SameSite=Strict", "Path=/"})
    EXPECT_NE(setCookie.find(attribute), std::string::npos) << setCookie;
  const std::string cookie = "Cookie: " + Cookie(right) + "\r\n";
  const auto views = HttpsExchange(port_, "GET", "/api/views", cookie);
  ASSERT_EQ(views.status, 200);
  EXPECT_EQ(views.headers.at("cache-control"), "no-store");
  EXPECT_EQ(views.headers.at("content-type"), "application/json");
  EXPECT_NE(views.body.find("\"description\":\"Gate\""), std::string::npos) << views.body;
  EXPECT_NE(views.body.find("\"description\":\"Yard <b>\",\"state\":\"live only\""),
            std::string::npos)
      << views.body;
  const auto status = HttpsExchange(port_, "GET", "/api/status", cookie);
  EXPECT_NE(status.body.find("\"recorder\":\"r1\""), std::string::npos) << status.body;

  // A state-changing request from another site's page is refused, cookie or not.
  EXPECT_EQ(HttpsExchange(port_, "POST", "/api/logout", cookie + "Origin: https://evil.example\r\n")
                .status,
            403);
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/views", cookie).status, 200);

  // An API token works until it is revoked.
  ASSERT_EQ(Run({"user", "token", "Ann"}, out), 0) << out;
  const std::string token = out.substr(0, out.find_first_of("\r\n"));
  const std::string bearer = "Authorization: Bearer " + token + "\r\n";
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/status", bearer).status, 200);
  ASSERT_EQ(Run({"user", "token", "Ann", "--revoke"}, out), 0) << out;
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/status", bearer).status, 401);

  // Log Out ends the session: the old cookie gets nothing.
  EXPECT_EQ(HttpsExchange(port_, "POST", "/api/logout",
                          cookie + "Origin: https://127.0.0.1:" + std::to_string(port_) + "\r\n")
                .status,
            200);
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/views", cookie).status, 401);

  // A new password ends the sessions made with the old one.
  const std::string second = "Cookie: " + Cookie(LogIn("Ann", "correct+horse")) + "\r\n";
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/views", second).status, 200);
  ASSERT_EQ(Run({"user", "password", "Ann", "--password-stdin"}, out, "battery staple\n"), 0)
      << out;
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/views", second).status, 401);

  // The sixth failure in a minute waits, the right password included; the log names the
  // address, never the password.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LogIn("Ann", "guess" + std::to_string(i)).status, 401);
  const auto held = LogIn("Ann", "battery+staple");
  EXPECT_EQ(held.status, 429);
  EXPECT_GE(std::stoi(held.headers.at("retry-after")), 1);
  const std::string log = testsupport::ReadFile(home_.Path() + "~ERRORLOG.TXT");
  EXPECT_NE(log.find("web login refused for \"Ann\" from 127.0.0.1"), std::string::npos) << log;
  EXPECT_EQ(log.find("guess"), std::string::npos);

  // web info shows the certificate the server shows.
  ASSERT_EQ(Run({"web", "info"}, out), 0) << out;
  testsupport::TlsClient client(port_);
  std::string pin;
  ASSERT_TRUE(client.Handshake(0, &pin));
  EXPECT_NE(out.find("pin:         " + pin), std::string::npos) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("fingerprint: ([0-9A-F]{2}:){31}[0-9A-F]{2}")))
      << out;
  EXPECT_EQ(recorder_->Stop(SIGTERM), 0);
}

// Headless Chromium as a phone: the certificate trusted by its pin alone, a wrong password, the
// grid in one column with the recorded camera playing live, an H.265 camera as JPEG pictures
// with its snapshot from the full tile, a tile filling the screen, Log Out, and the cookie of
// before refused.
TEST_F(RecorderWebTest, ThePageInABrowserLogsInShowsTheCamerasAndLogsOut) {
  std::string out;
  SKIP_WITHOUT_PEER(
      testsupport::HaveProgram("chromium") && testsupport::HaveProgram("chromedriver") &&
          testsupport::RunCommand({"/usr/bin/python3", "-c", "import selenium"}, out) == 0,
      "Chromium with chromedriver and python3-selenium (Debian)");
  testsupport::RtspCamera camera;
  // Gate's second stream: a smaller camera of its own.
  testsupport::RtspCamera small({"--size", "320x240"});
  const std::string gate = AddRecordedView("Gate", camera, small.Url());
  // H.265, which the browser gets as JPEG pictures.
  testsupport::RtspCamera hevc({"--codec", "h265", "--size", "1280x720"});
  const std::string road = AddRecordedView("Road", hevc);
  // Not recorded: shown over a connection of its own while someone watches.
  ASSERT_EQ(Run({"add-view", "--description", "Yard", "--host", "127.0.0.1", "--protocol", "rtsp",
                 "--port", std::to_string(camera.Port()), "--path", "/cam"},
                out),
            0)
      << out;
  const std::string yard = out.substr(out.find("(key ") + 5, 32);
  ASSERT_EQ(Run({"user", "add", "Ann", "--password-stdin"}, out, "correct horse\n"), 0) << out;
  std::vector<std::string> lines;
  port_ = StartRecorder(lines);
  ASSERT_GT(port_, 0);
  ASSERT_EQ(Run({"web", "info"}, out), 0) << out;
  std::smatch pin;
  ASSERT_TRUE(std::regex_search(out, pin, std::regex("pin: +([A-Za-z0-9+/=]+)"))) << out;
  const std::string url = "https://127.0.0.1:" + std::to_string(port_) + "/";
  EXPECT_EQ(testsupport::RunCommand(
                {"/usr/bin/python3",
                 std::string(buildpaths::SourceDir()) + "/tests/recorder/page/login_grid.py", url,
                 pin[1], "Ann", "correct horse", gate + "," + yard, gate + ":320:640",
                 road + ":960:540:1280:720", "Gate", "Yard", "Road"},
                out, 180s),
            0)
      << out;
  EXPECT_EQ(recorder_->Stop(SIGTERM), 0);
}

// H.265 and MJPEG cameras, which a browser cannot play as fragmented MP4, come as JPEG pictures
// over the same WebSocket: at most 960 wide, at most 5 a second though the cameras send 10; every
// view's snapshot is its newest picture at the camera's own size, for H.264 too.
TEST_F(RecorderWebTest, CamerasABrowserCannotPlayComeAsJpegPicturesAndSnapshotsAtFullSize) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "the RTSP test camera (GStreamer)");
  testsupport::RtspCamera hevc({"--codec", "h265", "--size", "1280x720", "--rate", "10"});
  testsupport::RtspCamera mjpeg({"--codec", "mjpeg", "--size", "640x480", "--rate", "10"});
  testsupport::RtspCamera avc({"--size", "352x288"});
  const std::string hevcKey = AddRecordedView("Road", hevc);
  const std::string mjpegKey = AddRecordedView("Shed", mjpeg);
  const std::string avcKey = AddRecordedView("Gate", avc);
  std::string out;
  ASSERT_EQ(Run({"user", "add", "Ann", "--password-stdin"}, out, "correct horse\n"), 0) << out;
  std::vector<std::string> lines;
  port_ = StartRecorder(lines);
  ASSERT_GT(port_, 0);
  const std::string cookie = Cookie(LogIn("Ann", "correct+horse"));
  ASSERT_FALSE(cookie.empty());
  const std::string cookieHeader = "Cookie: " + cookie + "\r\n";

  // Snapshots: the camera's own size, never cached; none without a login or of no view.
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/snapshot/" + hevcKey + ".jpg").status, 401);
  EXPECT_EQ(
      HttpsExchange(port_, "GET", "/api/snapshot/" + std::string(32, '0') + ".jpg", cookieHeader)
          .status,
      404);
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/snapshot/" + hevcKey, cookieHeader).status, 404);
  for (const auto& [key, width, height] :
       {std::tuple{hevcKey, 1280, 720}, std::tuple{mjpegKey, 640, 480},
        std::tuple{avcKey, 352, 288}}) {
    const auto reply = Snapshot(key, cookieHeader);
    ASSERT_EQ(reply.status, 200) << key << " " << reply.body;
    EXPECT_EQ(reply.headers.at("content-type"), "image/jpeg");
    EXPECT_EQ(reply.headers.at("cache-control"), "no-store");
    int w = 0, h = 0;
    EXPECT_TRUE(DecodesAsJpeg(reply.body, w, h)) << key;
    EXPECT_EQ(w, width) << key;
    EXPECT_EQ(h, height) << key;
  }

  // The live pictures, while watched.
  for (const auto& [key, width, height] :
       {std::tuple{hevcKey, 960, 540}, std::tuple{mjpegKey, 640, 480}}) {
    int others = 0;
    const auto pictures = WatchPictures("/api/live/" + key, cookie, 6, others);
    EXPECT_EQ(others, 0) << key;
    ASSERT_GE(pictures.size(), 10u) << key;
    for (const auto& p : pictures) {
      EXPECT_EQ(p.width, width) << key;
      EXPECT_EQ(p.height, height) << key;
    }
    // From the second picture on (the first may be one kept from before): 5 a second at most.
    const double span = pictures.back().at - pictures[1].at;
    EXPECT_LE(static_cast<double>(pictures.size() - 2), span * 5 + 1)
        << key << ": " << pictures.size() << " in " << span << " s";
    EXPECT_GE(static_cast<double>(pictures.size() - 2), span * 2) << key;
  }
  // An H.264 view still gets its fragments, no pictures.
  int fragments = 0;
  EXPECT_TRUE(WatchPictures("/api/live/" + avcKey, cookie, 3, fragments).empty());
  EXPECT_GT(fragments, 10);
  EXPECT_EQ(recorder_->Stop(SIGTERM), 0);
}

// An HTTP MJPEG camera that no recorder records: its connection opens for the viewer, and its
// pictures, larger than the page wants, come scaled down; its snapshot while the connection lasts
// is the camera's own picture.
TEST_F(RecorderWebTest, AnHttpMjpegCameraShownLiveOnlyComesScaledDownToTheWatcher) {
  testsupport::Simulator camera({"--size", "1280x720", "--fps", "15"});
  std::string out;
  ASSERT_EQ(Run({"add-view", "--description", "Barn", "--host", "127.0.0.1", "--port",
                 std::to_string(camera.Port()), "--path", "/video.mjpg"},
                out),
            0)
      << out;
  const auto at = out.find("(key ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string key = out.substr(at + 5, 32);
  ASSERT_EQ(Run({"user", "add", "Ann", "--password-stdin"}, out, "correct horse\n"), 0) << out;
  std::vector<std::string> lines;
  port_ = StartRecorder(lines);
  ASSERT_GT(port_, 0);
  const std::string cookie = Cookie(LogIn("Ann", "correct+horse"));
  const std::string cookieHeader = "Cookie: " + cookie + "\r\n";
  // Nobody watches: no connection, no picture.
  EXPECT_EQ(HttpsExchange(port_, "GET", "/api/snapshot/" + key + ".jpg", cookieHeader).status, 503);

  int others = 0;
  const auto pictures = WatchPictures("/api/live/" + key, cookie, 6, others);
  EXPECT_EQ(others, 0);
  ASSERT_GE(pictures.size(), 10u);
  for (const auto& p : pictures)
    EXPECT_EQ(std::make_pair(p.width, p.height), std::make_pair(960, 540));
  const double span = pictures.back().at - pictures.front().at;
  EXPECT_LE(static_cast<double>(pictures.size() - 1), span * 5 + 1)
      << pictures.size() << " in " << span << " s";

  const auto reply = Snapshot(key, cookieHeader);
  ASSERT_EQ(reply.status, 200) << reply.body;
  int w = 0, h = 0;
  EXPECT_TRUE(DecodesAsJpeg(reply.body, w, h));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1280, 720));
  EXPECT_EQ(recorder_->Stop(SIGTERM), 0);
}

}  // namespace
