// The two camera tables: CA_VIEW (one row per configured camera view) and CA_CAMERA (one row
// per camera model), the records in which views and models travel, and every statement on
// them outside the list windows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/engine/AdsQuery.h"

namespace vistrelon {

// A camera model: the 28 CA_CAMERA columns of the first release in table order, then the
// protocol of its stream (added later; at the end so that the first columns keep their order).
struct TCameraModelRec {
  std::string CameraGUID, ManufGUID, Updated, Model, URLPath, SupportsPTZ, PresetsDelimiter,
      GetPresetsURL, GotoPresetURL, PanURL, PanLeft, PanRight, TiltURL, TiltUp, TiltDown, ZoomURL,
      ZoomIn, ZoomOut, MoveURL, MoveHome, MoveUp, MoveDown, MoveLeft, MoveRight, MoveUpLeft,
      MoveUpRight, MoveDownLeft, MoveDownRight;
  std::string Protocol;
};

// A camera view: the 18 CA_VIEW columns of the first release in table order, then the protocol
// of its stream ("http" or "rtsp"; empty means "http"), how the recorder records it ("off" or
// "continuous"), for how many days it keeps its recordings ("0": no limit), whether its picture
// keeps its shape ("1": the whole picture, as large as the tile allows, with bars; on for a new
// view, off for one of an earlier release, which was stretched or drawn 1:1), its ONVIF device
// service address and endpoint reference (a view with an ONVIF address is an ONVIF view; the
// endpoint finds the device again after its address changed), its second stream (a full URL
// without login, which is the view's; empty: none), and its camera model.
struct TCameraViewRec {
  std::string ViewGUID, CameraGUID, Description, Enabled, HostName, Port, UserName, Password,
      URLPath, ExtraInfo, StretchImage, DisplayInView1, DisplayInView2, DisplayInView3,
      DisplayInView4, DisplayInView5, UserDefined, UserModified;
  std::string Protocol;
  std::string RecordMode = "off";
  std::string KeepDays = "0";
  std::string KeepAspect = "1";
  std::string OnvifAddress;
  std::string OnvifEndpoint;
  std::string SecondStream;
  // Motion detection: sensitivity 1..10, the least changed area in per cent of the picture, the
  // cells of the 16 x 9 grid to ignore (144 characters '0'/'1'; empty: none ignored), and the
  // seconds recorded before an event and after its motion ended (recording mode "motion").
  std::string MotionSensitivity = "5";
  std::string MotionMinArea = "1";
  std::string MotionZones;
  std::string PreRecordSeconds = "5";
  std::string PostRecordSeconds = "10";
  // The one recorder allowed to record the view (its name); empty: any recorder.
  std::string Recorder;
  TCameraModelRec Camera;
};

// The protocols of a camera's stream, as stored.
inline constexpr const char* kProtocolHttp = "http";
inline constexpr const char* kProtocolRtsp = "rtsp";
// A stored protocol as one of the two: "rtsp" (any case, blanks around) is rtsp, every other
// text, the empty one included, is http (what the first release's rows are).
std::string NormalizedProtocol(const std::string& stored);
// A protocol as typed or read from a file: "http" or "rtsp" (any case, blanks around) gives
// that one, the empty text gives "http"; anything else is refused (false).
bool ParseProtocol(const std::string& text, std::string& protocol);

// How the recorder records a view, as stored. Every view of an earlier release is "off".
inline constexpr const char* kRecordOff = "off";
inline constexpr const char* kRecordContinuous = "continuous";
// Only around motion, with the seconds before it.
inline constexpr const char* kRecordMotion = "motion";
// The modes there are, in the order a pick list offers them.
const std::vector<std::string>& RecordModes();
// A mode as typed or read: one of RecordModes() (any case, blanks around) gives that one;
// anything else, the empty text included, is refused (false).
bool ParseRecordMode(const std::string& text, std::string& mode);
// A stored mode as one of RecordModes(): an unknown or empty one is "off", so that a view is
// never recorded by a mode this release does not know.
std::string NormalizedRecordMode(const std::string& stored);
// The motion settings of a view, as typed: false for anything outside the range. Sensitivity
// 1..10; the least area a decimal number of per cent 0..100 (at most two decimals); zones 144
// characters '0'/'1' (an empty text or one of '0' only is "none ignored", stored empty); the
// seconds before an event 0..60, after it 0..3600.
bool ParseMotionSensitivity(const std::string& text, std::string& sensitivity);
bool ParseMotionMinArea(const std::string& text, std::string& percent);
bool ParseMotionZones(const std::string& text, std::string& zones);
bool ParsePreRecordSeconds(const std::string& text, std::string& seconds);
bool ParsePostRecordSeconds(const std::string& text, std::string& seconds);
// The one recorder allowed to record a view, as typed (blanks around): empty (any recorder) or
// a recorder's name of 1 to 64 printable characters without blanks; else false.
bool ParseRecorderName(const std::string& text, std::string& name);
// Stored values as this release reads them: out of range or unreadable gives the default (5,
// 1, none, 5, 10), as the record mode does.
int MotionSensitivityOf(const std::string& stored);
double MotionMinAreaOf(const std::string& stored);
std::string MotionZonesOf(const std::string& stored);
int PreRecordSecondsOf(const std::string& stored);
int PostRecordSecondsOf(const std::string& stored);
// The number of cells of the motion grid.
inline constexpr std::size_t kMotionZoneCells = 144;
// Days a view keeps its recordings, as typed: a decimal number 0 to 99999 (blanks around);
// 0 is no limit. Anything else is refused (false).
bool ParseKeepDays(const std::string& text, std::string& days);
// A stored number of days as the number: anything that is not one is 0 (no limit).
int KeepDaysOf(const std::string& stored);
// A second stream's address as typed: empty (no second stream), or an rtsp or http URL with a
// host and no user name or password (the view's login is used). Blanks around are dropped.
// False with the reason in words otherwise.
bool ParseSecondStream(const std::string& text, std::string& url, std::string& reason);
// An ONVIF device service address as typed: empty, or an http or https URL with a host and no
// login. False with the reason in words otherwise.
bool ParseOnvifAddress(const std::string& text, std::string& url, std::string& reason);

// The views of one camera viewer.
inline constexpr std::size_t kMaxViews = 16;
using TCameraViewList = std::array<TCameraViewRec, kMaxViews>;

// A column: its name, its width in characters and the record field that holds it.
template <typename Rec>
struct TableColumn {
  const char* name;
  std::size_t width;
  std::string Rec::*field;
  // What a row of an earlier release holds in a column added later.
  const char* defaultValue = "";
};
// Every column of the two tables in table order: those of the first release, then Protocol
// (and, of the views, RecordMode, KeepDays, KeepAspect, OnvifAddress, OnvifEndpoint,
// SecondStream and the five motion columns).
extern const std::array<TableColumn<TCameraModelRec>, 29> kCameraModelColumns;
extern const std::array<TableColumn<TCameraViewRec>, 31> kCameraViewColumns;
// The columns of the first release: 28 and 18.
inline constexpr std::size_t kFirstReleaseModelColumns = 28;
inline constexpr std::size_t kFirstReleaseViewColumns = 18;

// The two values of a flag column.
inline const std::string kFlagOn = "1";
inline const std::string kFlagOff = "0";

// The placeholder model the editor selects for a view without a known model.
inline constexpr const char* kPlaceholderModel = "< ? >";

// Table password entries of the two tables.
std::string CaViewPasswordEntry();
std::string CaCameraPasswordEntry();

void ClearCameraModelRec(TCameraModelRec& rec);
void ClearCameraViewRec(TCameraViewRec& rec);
void ClearCameraViewList(TCameraViewList& list);

// The first `width` characters of a value.
std::string CutToWidth(const std::string& value, std::size_t width);

// A control character (code below 32, 127 to 159, or a bidirectional embedding, override or
// isolate: U+202A to U+202E, U+2066 to U+2069) has no place in a view's texts: not in a name
// shown in lists, nor in an address or login that travels in an HTTP request; nor have bytes
// that are not UTF-8. The first text of the view that holds one, as "<column> holds a control
// character (code N)." (N the code point) or "<column> holds a byte that is not UTF-8 text
// (code N)."; empty when none does. The editor and the command-line tool refuse such a view
// with this text.
std::string ControlCharacterProblem(const TCameraViewRec& view);

// Up to 16 enabled views of viewer `viewNumber` (1..5) that have a description and a host, by
// description, each with its model. Because both tables have CameraGUID, URLPath and Protocol, a
// lookup by name gives the view's; so the embedded model's CameraGUID, URLPath and Protocol are
// the view's.
bool Exec_CA_VIEW_Sel_Views(int viewNumber, TCameraViewList& list, int& count,
                            std::string& errorText);
bool Exec_CA_VIEW_Del_URL(const std::string& viewGUID, std::string& errorText);
// Insert and modify take the first sixteen fields of the view (ViewGUID .. DisplayInView5), its
// protocol (stored normalised, "http" or "rtsp") and every later column; UserDefined and
// UserModified are written "1".
bool Exec_CA_VIEW_Ins_URL(const TCameraViewRec& view, std::string& errorText);
bool Exec_CA_VIEW_Mod_URL(const TCameraViewRec& view, std::string& errorText);
// Stores how the view's picture is fitted, as chosen in its tile: StretchImage and KeepAspect
// ("1" or "0"; any other text is "0"). "StoreViewPictureFit exception: " + message.
bool StoreViewPictureFit(const std::string& viewGUID, const std::string& stretchImage,
                         const std::string& keepAspect, std::string& errorText);
// Inserts the model, or rewrites every column but CameraGUID when its Updated stamp is greater
// than the stored one (compared as plain texts).
bool Exec_CA_CAMERA_Update(const TCameraModelRec& model, std::string& errorText);

// Every view with all its columns and its model (as Exec_CA_VIEW_Sel_Views fills it), also
// those in no viewer or not enabled, by description.
// "SelectAllCameraViews exception: " + message.
bool SelectAllCameraViews(std::vector<TCameraViewRec>& views, std::string& errorText);

// The main window's list statement: ViewGUID, CameraGUID, Description, Enabled and
// DisplayInView1 as a bullet for "1", HostName, Port, URLPath, Protocol ("http" for an empty
// one), ordered by one of these columns
// (any other name, or none, orders by Description), descending or ascending.
std::string ViewListStatement(const std::string& sortField, bool descending);
// Every view, ordered by one of its columns (any other name, or none, orders by Description).
// On failure: false with the database layer's text.
bool SelectViews(const std::string& sortField, bool descending, std::unique_ptr<AdsQuery>& query,
                 std::string& errorText);
// Every camera model, by name. On failure: false with the database layer's text.
bool SelectCameraModels(std::unique_ptr<AdsQuery>& query, std::string& errorText);
// The number of views. On failure: false with the database layer's text.
bool CountCameraViews(std::int64_t& count, std::string& errorText);
// The key of the camera model of that name, compared without regard to case; empty when there
// is none. On failure: false with the database layer's text.
bool FindCameraModelKey(const std::string& model, std::string& key, std::string& errorText);

}  // namespace vistrelon
