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

// Formats "http://%s:%s@%s:%s" + tail with user name, password, host, port and parameter: each
// "%s" takes the next argument, "%%" is a percent sign. False (no URL) for a pattern with more
// "%s" than arguments, any other "%" directive, or more than 146 characters. The user name
// and password are percent-encoded so that any character in them works; the parameter gets
// only the characters a URL cannot carry (blanks, controls, non-ASCII) encoded.
bool FormatCommandURL(const std::string& tail, const CameraCommandTarget& camera,
                      const std::string& parameter, std::string& url);

// The request of a palette command, or false when the command sends nothing.
bool BuildCameraCommandURL(const CameraCommandTarget& camera, int code, const std::string& text,
                           long argument, std::string& url);

// The preset list request.
bool BuildPresetListURL(const CameraCommandTarget& camera, std::string& url);
// The request that moves the camera to a preset; "&" markers of a menu caption are dropped.
bool BuildGotoPresetURL(const CameraCommandTarget& camera, const std::string& caption,
                        std::string& url);

// Preset names of an answer: walking from the last line up, a line with the delimiter gives
// the text after its first delimiter, other lines are dropped; sorted ignoring case, trimmed.
std::vector<std::string> ParsePresetList(const std::string& response, char delimiter);

// The delimiter of a model: its first character, "=" when empty.
char PresetDelimiter(const std::string& presetsDelimiter);

// One GET with a fresh root handle (empty agent name); the start of the answer, empty when the
// camera cannot be reached. Waits at most 10 seconds.
// Failure text "SendHTTPCommandURL exception: ..." for unexpected failures only.
bool SendHTTPCommandURL(const std::string& url, std::string& response, std::string& errorText);

}  // namespace vistrelon
