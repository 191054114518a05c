/*
 * Checks how palette commands and preset requests become HTTP requests for a camera. Each model's
 * URL template gets one value in its %s slot, and the login travels in separate fields of the
 * request. A template is accepted only as a path and query on the camera's own host. Loopback
 * servers record the path and Authorization header of every request that actually arrives, which
 * shows what is sent, to which host and with which login. The last test drives a camera simulator
 * with digest login and reads its state back to confirm that the moves and presets took effect.
 */
#include "net/CameraCommands.h"

#include <gtest/gtest.h>

#include "net/HttpFunctions.h"
#include "support/LocalServer.h"
#include "support/TestSupport.h"

#include <mutex>

namespace vistrelon {
namespace {

// A target whose every template holds one %s slot; the cases below copy it and change one field to
// make each refused or special case.
CameraCommandTarget Camera() {
  CameraCommandTarget c;
  c.hostName = "cam";
  c.port = "8080";
  c.userName = "admin";
  c.password = "pw";
  c.panURL = "/ptz?pan=%s";
  c.panLeft = "left";
  c.panRight = "right";
  c.tiltURL = "/ptz?tilt=%s";
  c.tiltUp = "up";
  c.tiltDown = "down";
  c.zoomURL = "/ptz?zoom=%s";
  c.zoomIn = "in";
  c.zoomOut = "out";
  c.moveURL = "/ptz?move=%s";
  const char* moves[] = {"home",   "up",      "down",     "left",     "right",
                         "upleft", "upright", "downleft", "downright"};
  // As the cases show, move sub-code 3 picks moveValues[0] (home) and 8 picks moveValues[5]
  // (upleft). Sub-code 12 lies past the nine entries, so nothing is sent.
  for (int i = 0; i < 9; ++i) c.moveValues[i] = moves[i];
  c.getPresetsURL = "/preset?list";
  c.gotoPresetURL = "/preset?goto=%s";
  return c;
}

// Argument 1 picks the right, up or in value, and 0 the left, down or out value. An empty value
// falls back to the command text itself.
TEST(CameraCommands, PaletteCommandsBecomeTheModelsRequests) {
  CameraCommandTarget noLeft = Camera();
  noLeft.panLeft.clear();
  CameraCommandTarget twoSlots = Camera();
  twoSlots.zoomURL = "/zoom?a=%s&b=%s";
  CameraCommandTarget percent = Camera();
  percent.tiltURL = "/tilt?speed=50%%&dir=%s";
  CameraCommandTarget noSlot = Camera();
  noSlot.moveURL = "/home.cgi";
  struct Case {
    const char* name;
    CameraCommandTarget camera;
    int code;
    std::string text;
    long argument;
    std::string url;  // empty: nothing is sent
  } cases[] = {
      {"move up-left", Camera(), CC_MOVE, "8", 0, "http://cam:8080/ptz?move=upleft"},
      {"move home", Camera(), CC_MOVE, "3", 0, "http://cam:8080/ptz?move=home"},
      {"move sub-code 12", Camera(), CC_MOVE, "12", 0, ""},
      {"move not a number", Camera(), CC_MOVE, "up", 0, ""},
      {"pan right", Camera(), CC_PAN, "PTZ_PAN", 1, "http://cam:8080/ptz?pan=right"},
      {"pan left", Camera(), CC_PAN, "PTZ_PAN", 0, "http://cam:8080/ptz?pan=left"},
      {"pan with an empty value sends the text", noLeft, CC_PAN, "PTZ_PAN", 1,
       "http://cam:8080/ptz?pan=PTZ_PAN"},
      {"tilt down", Camera(), CC_TILT, "PTZ_TILT", 0, "http://cam:8080/ptz?tilt=down"},
      {"zoom in", Camera(), CC_ZOOM, "PTZ_ZOOM", 1, "http://cam:8080/ptz?zoom=in"},
      {"raw path after one slash", Camera(), CC_RAW, "cgi-bin/auxoutput?aux=0", 0,
       "http://cam:8080/cgi-bin/auxoutput?aux=0"},
      {"unknown code", Camera(), 99, "x", 0, ""},
      {"template with two slots is refused", twoSlots, CC_ZOOM, "PTZ_ZOOM", 1, ""},
      {"literal percent", percent, CC_TILT, "PTZ_TILT", 1, "http://cam:8080/tilt?speed=50%&dir=up"},
      {"template without a slot ignores the value", noSlot, CC_MOVE, "4", 0,
       "http://cam:8080/home.cgi"},
  };
  for (const auto& c : cases) {
    CameraCommandRequest request;
    // The return value says whether a URL was built; an empty url in the table stands for a
    // refusal.
    EXPECT_EQ(BuildCameraCommandURL(c.camera, c.code, c.text, c.argument, request), !c.url.empty())
        << c.name;
    EXPECT_EQ(request.url, c.url) << c.name;
    // The login travels beside the URL, never inside it.
    EXPECT_EQ(request.userName, c.url.empty() ? "" : "admin") << c.name;
    EXPECT_EQ(request.password, c.url.empty() ? "" : "pw") << c.name;
  }
}

TEST(CameraCommands, LoginWithReservedCharactersStillReachesTheCamera) {
  CameraCommandTarget c = Camera();
  c.userName = "op@site";
  c.password = "p:w/d#1";
  CameraCommandRequest url;
  // The & in the preset name is a menu marker: it is dropped, and the space is percent-encoded.
  ASSERT_TRUE(BuildGotoPresetURL(c, "Front &Door", url));
  UrlParts parts;
  // Splitting the built URL shows no user or password inside it, while the request still carries
  // both unchanged.
  ASSERT_TRUE(SplitURL(url.url, parts)) << url.url;
  EXPECT_EQ(url.userName, "op@site");
  EXPECT_EQ(url.password, "p:w/d#1");
  EXPECT_EQ(parts.userName, "");
  EXPECT_EQ(parts.password, "");
  EXPECT_EQ(parts.host, "cam");
  EXPECT_EQ(parts.urlPath, "/preset");
  EXPECT_EQ(parts.extraInfo, "?goto=Front%20Door") << "the menu's & marker is dropped";
  c.gotoPresetURL = std::string(140, 'x') + "%s";
  EXPECT_FALSE(BuildGotoPresetURL(c, "Home", url)) << "patterns are limited to 146 characters";
}

// Accepted templates start with a single slash. An empty or relative path, a leading @ or //, a
// scheme, a URL inside the query, and CR or LF are all refused.
TEST(CameraCommands, ATemplateIsAPathAndQueryOnTheCamera) {
  struct Case {
    std::string tmpl;
    bool accepted;
  } cases[] = {
      {"/ptz?pan=%s", true},
      {"/cgi-bin/cmd@2x?a=b:c", true},  // "@" and ":" inside the path and query are plain text
      {"", false},
      {"ptz?pan=%s", false},
      {"@otherhost:8081/p?%s", false},
      {"//otherhost:8081/p?%s", false},
      {"http://otherhost/p?%s", false},
      {"/p?next=http://otherhost/", false},
      {"/p\r\nHost: other?%s", false},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(IsCommandPathTemplate(c.tmpl, reason), c.accepted) << c.tmpl;
    // A reason is filled in exactly when the template is refused.
    EXPECT_EQ(reason.empty(), c.accepted) << c.tmpl << ": " << reason;
    CameraCommandTarget camera = Camera();
    camera.panURL = c.tmpl;
    CameraCommandRequest request;
    // BuildCameraCommandURL applies the same check, so each refused template also yields no
    // request.
    EXPECT_EQ(BuildCameraCommandURL(camera, CC_PAN, "PTZ_PAN", 1, request), c.accepted) << c.tmpl;
  }
}

// Every request a loopback server gets: its path and the login it carried.
class RecordingServer {
 public:
  // The handler records each request as its path, a space and its Authorization header, which is
  // empty when none was sent. It then answers in order: a set redirect wins even without a login,
  // and a request without Authorization gets a 401 Basic challenge. Only after both does it answer
  // OK.
  RecordingServer() {
    server_.Server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      seen_.push_back(req.path + " " + req.get_header_value("Authorization"));
      if (!redirect_.empty()) {
        res.status = 302;
        res.set_header("Location", redirect_);
        return;
      }
      // A camera asks for the login before it answers.
      if (!req.has_header("Authorization")) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"camera\"");
        return;
      }
      res.set_content("OK\n", "text/plain");
    });
  }
  void RedirectTo(const std::string& url) { redirect_ = url; }
  // Returns a copy under the lock, since the handler adds entries from the server's thread.
  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  int Port() const { return server_.Port(); }
  std::string Url(const std::string& path) const { return server_.Url(path); }

 private:
  testsupport::LocalServer server_;
  std::mutex mutex_;
  std::vector<std::string> seen_;
  std::string redirect_;
};

TEST(CameraCommands, TheLoginNeverReachesAnotherHost) {
  RecordingServer camera, other;
  const std::string elsewhere = "127.0.0.1:" + std::to_string(other.Port());
  CameraCommandTarget c = Camera();
  c.hostName = "127.0.0.1";
  c.port = std::to_string(camera.Port());
  c.userName = "admin";
  c.password = "s3cret";
  const std::string hostile[] = {
      "@" + elsewhere + "/p?%s",
      "//" + elsewhere + "/p?%s",
      "http://" + elsewhere + "/p?%s",
      ":" + std::to_string(other.Port()) + "@" + elsewhere + "/p?%s",
  };
  for (const auto& tmpl : hostile) {
    for (int code : {CC_PAN, CC_TILT, CC_ZOOM, CC_MOVE}) {
      CameraCommandTarget t = c;
      t.panURL = t.tiltURL = t.zoomURL = t.moveURL = tmpl;
      CameraCommandRequest request;
      EXPECT_FALSE(BuildCameraCommandURL(t, code, "3", 1, request)) << tmpl;
      std::string response, error;
      // A refused request is not an error for SendHTTPCommandURL: it returns true with an empty
      // response and sends nothing.
      EXPECT_TRUE(SendHTTPCommandURL(request, response, error)) << error;
      EXPECT_EQ(response, "");
    }
  }
  // A request made by hand with a login inside its URL is not sent either.
  CameraCommandRequest forged{"http://admin:s3cret@" + elsewhere + "/p", "admin", "s3cret"};
  std::string response, error;
  EXPECT_TRUE(SendHTTPCommandURL(forged, response, error));
  EXPECT_EQ(response, "");
  // Neither server saw a single request from the refused templates or the hand-made one.
  EXPECT_TRUE(other.Seen().empty());
  EXPECT_TRUE(camera.Seen().empty());

  // A sound template reaches the camera with the login; the camera's redirect to another
  // host is followed without it.
  CameraCommandRequest request;
  ASSERT_TRUE(BuildCameraCommandURL(c, CC_PAN, "PTZ_PAN", 1, request));
  ASSERT_TRUE(SendHTTPCommandURL(request, response, error)) << error;
  // The server sent OK with LF, and the response arrives with CR LF.
  EXPECT_EQ(response, "OK\r\n");
  const std::string basic = "Basic YWRtaW46czNjcmV0";  // admin:s3cret
  // The first attempt goes without a login and gets the 401; the retry carries the Basic header.
  EXPECT_EQ(camera.Seen(), (std::vector<std::string>{"/ptz ", "/ptz " + basic}));
  camera.RedirectTo(other.Url("/moved"));
  ASSERT_TRUE(SendHTTPCommandURL(request, response, error)) << error;
  // The other server sees the redirected request with an empty Authorization field, so the login
  // stays with the camera's host.
  ASSERT_EQ(other.Seen().size(), 1u);
  EXPECT_EQ(other.Seen()[0], "/moved ");
  for (const auto& line : other.Seen()) EXPECT_EQ(line.find("Basic"), std::string::npos);
}

// Lines without the delimiter are skipped, and only the first delimiter splits, so 1:Home:Yard
// gives Home:Yard. Values are trimmed of blanks and line ends and sorted without regard to case.
TEST(CameraCommands, PresetListTakesTheTextAfterTheFirstDelimiter) {
  EXPECT_EQ(ParsePresetList("preset=Door\r\r\ntitle\r\r\npreset=Yard\r\r\n", '='),
            (std::vector<std::string>{"Door", "Yard"}));
  EXPECT_EQ(ParsePresetList("1:Home:Yard\n2:attic\nno delimiter", ':'),
            (std::vector<std::string>{"attic", "Home:Yard"}));
  EXPECT_TRUE(ParsePresetList("nothing here\nat all", '=').empty());
  EXPECT_EQ(ParsePresetList("a= zeta \nb=Alpha\nc=beta", '='),
            (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  // With no delimiter configured, = is used.
  EXPECT_EQ(PresetDelimiter(""), '=');
  EXPECT_EQ(PresetDelimiter(":"), ':');
}

TEST(CameraCommands, SimulatorFollowsMovesAndPresets) {
  // Digest login with a password holding : and @, which the request must carry outside the URL.
  testsupport::Simulator sim({"--auth", "digest", "--user", "op", "--password", "s:e@c"});
  CameraCommandTarget c = Camera();
  c.hostName = "127.0.0.1";
  c.port = std::to_string(sim.Port());
  c.userName = "op";
  c.password = "s:e@c";
  CameraCommandRequest url;
  std::string response, error;
  ASSERT_TRUE(BuildCameraCommandURL(c, CC_MOVE, std::to_string(MOVE_UPLEFT), 0, url));
  ASSERT_TRUE(SendHTTPCommandURL(url, response, error));
  EXPECT_EQ(response, "OK\r\r\n");
  ASSERT_TRUE(BuildPresetListURL(c, url));
  ASSERT_TRUE(SendHTTPCommandURL(url, response, error));
  const auto presets = ParsePresetList(response, '=');
  EXPECT_EQ(presets, (std::vector<std::string>{"Front Door", "Gate", "Home", "Yard"}));
  ASSERT_TRUE(BuildGotoPresetURL(c, "Front Door", url));
  ASSERT_TRUE(SendHTTPCommandURL(url, response, error));
  InternetHandle root;
  ASSERT_TRUE(OpenInternetHandle(root, ""));
  std::string state;
  ASSERT_TRUE(FetchURLText(root, sim.Url("/state"), state));
  EXPECT_NE(state.find("pan=-192\r\ntilt=64\r\nzoom=160"), std::string::npos) << state;
  EXPECT_NE(state.find("command=/ptz?move=upleft"), std::string::npos) << state;
  EXPECT_NE(state.find("command=/preset?goto=Front%20Door"), std::string::npos) << state;

  // A camera that cannot be reached gives an empty answer, not a failure.
  const testsupport::ReservedPort nobody;
  c.port = nobody.Text();
  ASSERT_TRUE(BuildCameraCommandURL(c, CC_ZOOM, "PTZ_ZOOM", 1, url));
  // The send still counts as success, with an empty response.
  EXPECT_TRUE(SendHTTPCommandURL(url, response, error));
  EXPECT_EQ(response, "");
}

}  // namespace
}  // namespace vistrelon
