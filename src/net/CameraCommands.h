// Camera command URLs: the model's templates behind "http://%s:%s@%s:%s", the commands of the
// pan/tilt/zoom palette, and the preset list a camera answers.
#pragma once

#include <string>
#include <vector>

namespace vistrelon {

// Command codes carried from the palette to the selected tile.
enum CameraCommandCode : int {
  CC_MOVE = 2,
  CC_PAN = 12,
  CC_TILT = 13,
  CC_ZOOM = 14,
  CC_RAW = 15,
};

// Move sub-codes, carried as decimal text with CC_MOVE.
enum MoveCode : int {
  MOVE_HOME = 3,
  MOVE_UP = 4,
  MOVE_DOWN = 5,
  MOVE_LEFT = 6,
  MOVE_RIGHT = 7,
  MOVE_UPLEFT = 8,
  MOVE_UPRIGHT = 9,
  MOVE_DOWNLEFT = 10,
  MOVE_DOWNRIGHT = 11,
};

// What a camera needs to be steered: its address and login, and its model's templates.
struct CameraCommandTarget {
  std::string hostName, port, userName, password;
  std::string panURL, panLeft, panRight;
  std::string tiltURL, tiltUp, tiltDown;
  std::string zoomURL, zoomIn, zoomOut;
  std::string moveURL;
  std::string
      moveValues[9];  // home, up, down, left, right, up-left, up-right, down-left, down-right
  std::string getPresetsURL, gotoPresetURL, presetsDelimiter;
};

// One request to a camera: the URL names only the view's own host and port with the command's
// path and query; the login travels beside it and is handed to the HTTP layer as separate
// fields, so nothing a model brings can send it to another host.
struct CameraCommandRequest {
  std::string url;
  std::string userName;
  std::string password;
};

// Whether a model's command template is a path and query on the camera: it starts with one
// "/" (not "//"), holds no "://" and no control character. An empty template is none. False
// with the reason.
bool IsCommandPathTemplate(const std::string& commandTemplate, std::string& reason);

// The request of template with the parameter: "%s" takes the parameter, "%%" is a percent
// sign. The template is what the pattern "http://%s:%s@%s:%s" + template of a camera command
// puts after the port; the pattern is limited to 146 characters. False (no request) for a
// template that is not a path on the camera, a pattern with more than one "%s" or any other
// "%" directive, an empty template, or a host that cannot stand in a URL. The parameter gets
// the characters a URL cannot carry (blanks, controls, non-ASCII) percent-encoded; a port that
// is not a number in 1..65535 is 80.
bool FormatCommandURL(const std::string& commandTemplate, const CameraCommandTarget& camera,
                      const std::string& parameter, CameraCommandRequest& request);

// The request of a palette command, or false when the command sends nothing.
bool BuildCameraCommandURL(const CameraCommandTarget& camera, int code, const std::string& text,
                           long argument, CameraCommandRequest& request);

// The preset list request.
bool BuildPresetListURL(const CameraCommandTarget& camera, CameraCommandRequest& request);
// The request that moves the camera to a preset; "&" markers of a menu caption are dropped.
bool BuildGotoPresetURL(const CameraCommandTarget& camera, const std::string& caption,
                        CameraCommandRequest& request);

// Preset names of an answer: walking from the last line up, a line with the delimiter gives
// the text after its first delimiter, other lines are dropped; sorted ignoring case, trimmed.
std::vector<std::string> ParsePresetList(const std::string& response, char delimiter);

// The delimiter of a model: its first character, "=" when empty.
char PresetDelimiter(const std::string& presetsDelimiter);

// One GET with a fresh root handle (empty agent name); the start of the answer, empty when the
// camera cannot be reached. Waits at most 10 seconds. A request whose URL holds user
// information or whose path does not start with "/" is not sent.
// Failure text "SendHTTPCommandURL exception: ..." for unexpected failures only.
bool SendHTTPCommandURL(const CameraCommandRequest& request, std::string& response,
                        std::string& errorText);
// The same for a URL that carries its own login (a plain fetch of one's own camera page).
bool SendHTTPCommandURL(const std::string& url, std::string& response, std::string& errorText);

}  // namespace vistrelon
