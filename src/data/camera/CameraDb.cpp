/*
 * Stores and reads camera views (CA_VIEW) and camera models (CA_CAMERA) on the shared connection.
 * It also holds the parsers that bring typed or stored text to each column's normal form.
 * kCameraViewColumns and kCameraModelColumns tie column names to record fields and widths. The
 * selects fill records through them, cutting each value to its width and then normalizing
 * protocol, record mode, keep days, aspect and the motion columns; adding and changing a view
 * write the same normal forms through ViewRowValues. Stored values are read with the same Parse
 * functions that check typed input, falling back to a fixed default when the text does not parse.
 */
#include "data/camera/CameraDb.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "data/camera/CameraModelFile.h"
#include "data/engine/AdsDatabase.h"
#include "data/engine/BoundStatements.h"
#include "data/engine/PgDialect.h"
#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecorderRoots.h"
#include "data/footage/RecordingIndex.h"
#include "data/registry/RecorderStatus.h"
#include "net/HttpFunctions.h"
#include "net/OnvifUrl.h"
#include "services/ErrorLog.h"
#include "services/IniFile.h"
#include "services/ProgramFiles.h"
#include "services/TextEncoding.h"
#include "services/Utilities.h"
#include "services/WallClock.h"

namespace vistrelon {

// Uses the field name both as the column text and, through #name, as the member pointer, so the
// two cannot drift apart.
#define MODEL_COLUMN(name, width)        \
  TableColumn<TCameraModelRec> {         \
#name, width, &TCameraModelRec::name \
  }
// The order is load-bearing. Exec_CA_CAMERA_Update inserts these values positionally without a
// column list, and its hand-written SET list must follow entries 1 to 28 in this order.
const std::array<TableColumn<TCameraModelRec>, 29> kCameraModelColumns = {{
    MODEL_COLUMN(CameraGUID, 32),      MODEL_COLUMN(ManufGUID, 32),
    MODEL_COLUMN(Updated, 19),         MODEL_COLUMN(Model, 50),
    MODEL_COLUMN(URLPath, 128),        MODEL_COLUMN(SupportsPTZ, 1),
    MODEL_COLUMN(PresetsDelimiter, 1), MODEL_COLUMN(GetPresetsURL, 128),
    MODEL_COLUMN(GotoPresetURL, 128),  MODEL_COLUMN(PanURL, 128),
    MODEL_COLUMN(PanLeft, 50),         MODEL_COLUMN(PanRight, 50),
    MODEL_COLUMN(TiltURL, 128),        MODEL_COLUMN(TiltUp, 50),
    MODEL_COLUMN(TiltDown, 50),        MODEL_COLUMN(ZoomURL, 128),
    MODEL_COLUMN(ZoomIn, 50),          MODEL_COLUMN(ZoomOut, 50),
    MODEL_COLUMN(MoveURL, 128),        MODEL_COLUMN(MoveHome, 50),
    MODEL_COLUMN(MoveUp, 50),          MODEL_COLUMN(MoveDown, 50),
    MODEL_COLUMN(MoveLeft, 50),        MODEL_COLUMN(MoveRight, 50),
    MODEL_COLUMN(MoveUpLeft, 50),      MODEL_COLUMN(MoveUpRight, 50),
    MODEL_COLUMN(MoveDownLeft, 50),    MODEL_COLUMN(MoveDownRight, 50),
    MODEL_COLUMN(Protocol, 8),
}};
#undef MODEL_COLUMN

// A few columns pass one extra value, which goes to TableColumn after the member pointer; the
// others pass none. ViewGUID must stay first, because Exec_CA_VIEW_Mod_URL treats entry 0 as the
// key.
#define VIEW_COLUMN(column, name, width, ...)                       \
  TableColumn<TCameraViewRec> {                                     \
    column, width, &TCameraViewRec::name __VA_OPT__(, ) __VA_ARGS__ \
  }
// The login column is "Username" in the table and UserName in the record; names compare
// without case.
const std::array<TableColumn<TCameraViewRec>, 31> kCameraViewColumns = {{
    VIEW_COLUMN("ViewGUID", ViewGUID, 32),
    VIEW_COLUMN("CameraGUID", CameraGUID, 32),
    VIEW_COLUMN("Description", Description, 50),
    VIEW_COLUMN("Enabled", Enabled, 1),
    VIEW_COLUMN("HostName", HostName, 64),
    VIEW_COLUMN("Port", Port, 5),
    VIEW_COLUMN("Username", UserName, 20),
    VIEW_COLUMN("Password", Password, 20),
    VIEW_COLUMN("URLPath", URLPath, 128),
    VIEW_COLUMN("ExtraInfo", ExtraInfo, 128),
    VIEW_COLUMN("StretchImage", StretchImage, 1),
    VIEW_COLUMN("DisplayInView1", DisplayInView1, 1),
    VIEW_COLUMN("DisplayInView2", DisplayInView2, 1),
    VIEW_COLUMN("DisplayInView3", DisplayInView3, 1),
    VIEW_COLUMN("DisplayInView4", DisplayInView4, 1),
    VIEW_COLUMN("DisplayInView5", DisplayInView5, 1),
    VIEW_COLUMN("UserDefined", UserDefined, 1),
    VIEW_COLUMN("UserModified", UserModified, 1),
    VIEW_COLUMN("Protocol", Protocol, 8),
    VIEW_COLUMN("RecordMode", RecordMode, 16, kRecordOff),
    VIEW_COLUMN("KeepDays", KeepDays, 5, "0"),
    // A view of an earlier release keeps the picture it showed.
    VIEW_COLUMN("KeepAspect", KeepAspect, 1, "0"),
    VIEW_COLUMN("OnvifAddress", OnvifAddress, 255),
    VIEW_COLUMN("OnvifEndpoint", OnvifEndpoint, 128),
    VIEW_COLUMN("SecondStream", SecondStream, 255),
    VIEW_COLUMN("MotionSensitivity", MotionSensitivity, 2, "5"),
    VIEW_COLUMN("MotionMinArea", MotionMinArea, 6, "1"),
    VIEW_COLUMN("MotionZones", MotionZones, 144),
    VIEW_COLUMN("PreRecordSeconds", PreRecordSeconds, 2, "5"),
    VIEW_COLUMN("PostRecordSeconds", PostRecordSeconds, 4, "10"),
    VIEW_COLUMN("Recorder", Recorder, 64),
}};
#undef VIEW_COLUMN

namespace {

// The tables are not encrypted here (the database file itself is private to its owner), so the
// password entries carry no secret; they keep the entry form every statement passes.
const std::string kCaView = "CA_VIEW";
const std::string kCaCamera = "CA_CAMERA";

// The view fields that the view query reads, and the model fields (CameraGUID and URLPath of
// the model resolve to the view's columns, which come first in the joined result).
const char* const kSelectedViewFields[] = {
    "ViewGUID",       "CameraGUID",       "Description",       "HostName",          "Port",
    "URLPath",        "ExtraInfo",        "UserName",          "Password",          "StretchImage",
    "DisplayInView1", "Protocol",         "RecordMode",        "KeepDays",          "KeepAspect",
    "OnvifAddress",   "OnvifEndpoint",    "SecondStream",      "MotionSensitivity", "MotionMinArea",
    "MotionZones",    "PreRecordSeconds", "PostRecordSeconds", "Recorder"};

}  // namespace

// Every statement on CA_VIEW passes this entry, made with an empty password; the entry for
// CA_CAMERA below is built the same way.
std::string CaViewPasswordEntry() {
  return ADS_TablePassword(kCaView, "");
}
std::string CaCameraPasswordEntry() {
  return ADS_TablePassword(kCaCamera, "");
}

void ClearCameraModelRec(TCameraModelRec& rec) {
  rec = TCameraModelRec{};
}
void ClearCameraViewRec(TCameraViewRec& rec) {
  rec = TCameraViewRec{};
}
// Clears each record in place; the list keeps its size.
void ClearCameraViewList(TCameraViewList& list) {
  for (auto& rec : list) ClearCameraViewRec(rec);
}

// Any stored text that ProtocolFromText does not read as RTSP, including empty text, becomes http.
std::string NormalizedProtocol(const std::string& stored) {
  return ProtocolFromText(stored) == StreamProtocol::kRtsp ? kProtocolRtsp : kProtocolHttp;
}

// Empty input is accepted and becomes http. Anything other than the two names, matched without
// case after trimming, is refused, and protocol is then left untouched.
bool ParseProtocol(const std::string& text, std::string& protocol) {
  const std::string t = Trim(text);
  if (!t.empty() && !SameText(t, kProtocolHttp) && !SameText(t, kProtocolRtsp)) return false;
  protocol = NormalizedProtocol(t);
  return true;
}

const std::vector<std::string>& RecordModes() {
  static const std::vector<std::string> modes = {kRecordOff, kRecordContinuous, kRecordMotion};
  return modes;
}

// Matched without case after trimming, and stored in the list's own spelling. For example, "
// Motion " becomes the motion constant as RecordModes writes it.
bool ParseRecordMode(const std::string& text, std::string& mode) {
  const std::string t = Trim(text);
  for (const auto& known : RecordModes())
    if (SameText(t, known)) {
      mode = known;
      return true;
    }
  return false;
}

// Empty or unknown stored modes read as off.
std::string NormalizedRecordMode(const std::string& stored) {
  std::string mode;
  return ParseRecordMode(stored, mode) ? mode : kRecordOff;
}

// Takes at most 64 bytes with no blanks, controls or DEL inside. Bytes of 128 and above pass, so
// UTF-8 names are accepted, and an empty name is accepted too.
bool ParseRecorderName(const std::string& text, std::string& name) {
  const std::string trimmed = Trim(text);
  if (trimmed.size() > 64) return false;
  for (unsigned char c : trimmed)
    if (c < 33 || c == 127) return false;
  name = trimmed;
  return true;
}

// kNone has all bits set, so it can never fall inside 0 to 99999 and serves only as the failure
// mark. The accepted value is written back from the parsed number.
bool ParseKeepDays(const std::string& text, std::string& days) {
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  const std::uint64_t value = DecimalInRange(Trim(text), 5, 0, 99999, kNone);
  if (value == kNone) return false;
  days = std::to_string(value);
  return true;
}

namespace {

// A whole number in [least, most] as typed (blanks around), else false.
bool ParseWhole(const std::string& text, std::uint64_t least, std::uint64_t most,
                std::string& value) {
  // Uses the same all-bits-set failure mark as ParseKeepDays; at most 5 digits are read.
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  const std::uint64_t n = DecimalInRange(Trim(text), 5, least, most, kNone);
  if (n == kNone) return false;
  value = std::to_string(n);
  return true;
}

}  // namespace

// Sensitivity runs from 1 to 10. Pre-record allows 0 to 60 seconds and post-record 0 to 3600.
bool ParseMotionSensitivity(const std::string& text, std::string& sensitivity) {
  return ParseWhole(text, 1, 10, sensitivity);
}

bool ParsePreRecordSeconds(const std::string& text, std::string& seconds) {
  return ParseWhole(text, 0, 60, seconds);
}

bool ParsePostRecordSeconds(const std::string& text, std::string& seconds) {
  return ParseWhole(text, 0, 3600, seconds);
}

namespace {

// Per cent as typed, in hundredths: digits, then at most two decimals after a point. Read
// without the C library, whose decimal point follows the user's locale.
bool MinAreaHundredths(const std::string& text, int& hundredths) {
  // Worked through the code: "2.5" gives 200 + 50 = 250 and "2.05" gives 205. "100" gives 10000
  // and is accepted, while "100.01" gives 10001 and is refused. "2.", ".5" and "1.2.3" are
  // refused, the last because its fraction holds a point.
  const std::string t = Trim(text);
  const auto point = t.find('.');
  const std::string whole = t.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : t.substr(point + 1);
  const auto digits = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || whole.size() > 3 || !digits(whole) || fraction.size() > 2 ||
      !digits(fraction) || (point != std::string::npos && fraction.empty()))
    return false;
  // With at most 3 digits in the whole part and 2 in the fraction, std::stoi cannot overflow.
  hundredths = std::stoi(whole) * 100;
  if (!fraction.empty()) hundredths += std::stoi(fraction) * (fraction.size() == 1 ? 10 : 1);
  return hundredths <= 10000;
}

}  // namespace

// Writes the shortest form: 250 becomes "2.5", 205 becomes "2.05", 200 becomes "2", and an input
// of "02.50" is stored as "2.5".
bool ParseMotionMinArea(const std::string& text, std::string& percent) {
  int hundredths = 0;
  if (!MinAreaHundredths(text, hundredths)) return false;
  percent = std::to_string(hundredths / 100);
  const int rest = hundredths % 100;
  if (rest != 0)
    percent += rest % 10 == 0 ? "." + std::to_string(rest / 10)
                              : (rest < 10 ? ".0" : ".") + std::to_string(rest);
  return true;
}

// Empty means no zones. Otherwise the text must be exactly kMotionZoneCells characters, each 0 or
// 1, and a mask of all zeros is stored as empty, the same as none.
bool ParseMotionZones(const std::string& text, std::string& zones) {
  const std::string t = Trim(text);
  if (t.empty()) {
    zones.clear();
    return true;
  }
  if (t.size() != kMotionZoneCells || t.find_first_not_of("01") != std::string::npos) return false;
  zones = t.find('1') == std::string::npos ? std::string() : t;
  return true;
}

// These readers fall back to the same defaults kCameraViewColumns gives the columns: sensitivity
// 5, area 1, no zones, 5 seconds before and 10 after.
int MotionSensitivityOf(const std::string& stored) {
  std::string value;
  return ParseMotionSensitivity(stored, value) ? std::stoi(value) : 5;
}

double MotionMinAreaOf(const std::string& stored) {
  int hundredths = 0;
  return MinAreaHundredths(stored, hundredths) ? hundredths / 100.0 : 1.0;
}

std::string MotionZonesOf(const std::string& stored) {
  std::string value;
  return ParseMotionZones(stored, value) ? value : std::string();
}

int PreRecordSecondsOf(const std::string& stored) {
  std::string value;
  return ParsePreRecordSeconds(stored, value) ? std::stoi(value) : 5;
}

int PostRecordSecondsOf(const std::string& stored) {
  std::string value;
  return ParsePostRecordSeconds(stored, value) ? std::stoi(value) : 10;
}

// Reads back the digits that ParseKeepDays wrote, so the inner default of 0 is never reached.
// Stored text that does not parse gives 0.
int KeepDaysOf(const std::string& stored) {
  std::string days;
  return ParseKeepDays(stored, days) ? static_cast<int>(DecimalInRange(days, 5, 0, 99999, 0)) : 0;
}

namespace {

// A URL of one of the schemes, with a host and without login.
bool ParseLoginlessUrl(const std::string& text, std::initializer_list<const char*> schemes,
                       std::size_t width, std::string& url, std::string& reason) {
  // Empty input is accepted and means no URL.
  const std::string t = Trim(text);
  if (t.empty()) {
    url.clear();
    return true;
  }
  if (std::none_of(schemes.begin(), schemes.end(), [&](const char* s) {
        const std::string prefix = std::string(s) + "://";
        return t.size() > prefix.size() && SameText(t.substr(0, prefix.size()), prefix);
      })) {
    std::string names;
    for (const char* s : schemes) names += (names.empty() ? "" : " or ") + std::string(s);
    reason = "\"" + t + "\" is not an " + names + " URL.";
    return false;
  }
  OnvifUrl parts;
  if (!OnvifUrl::Split(t, parts)) {
    reason = "\"" + t + "\" is not a URL with a host.";
    return false;
  }
  // The authority ends at the first "/", "?" or "#" after "://", or at the end of the text. Only
  // an "@" inside it counts as a login; an "@" in the path passes.
  const auto authorityEnd = t.find_first_of("/?#", t.find("://") + 3);
  if (t.substr(0, authorityEnd).find('@') != std::string::npos) {
    reason = "\"" + t + "\" holds a user name or password; the view's login is used.";
    return false;
  }
  // The width is counted in bytes of the trimmed text.
  if (t.size() > width) {
    reason = "\"" + t + "\" is longer than " + std::to_string(width) + " characters.";
    return false;
  }
  url = t;
  return true;
}

}  // namespace

bool ParseSecondStream(const std::string& text, std::string& url, std::string& reason) {
  return ParseLoginlessUrl(text, {"rtsp", "http"}, 255, url, reason);
}

bool ParseOnvifAddress(const std::string& text, std::string& url, std::string& reason) {
  return ParseLoginlessUrl(text, {"http", "https"}, 255, url, reason);
}

std::string CutToWidth(const std::string& value, std::size_t width) {
  return Utf8Left(value, width);
}

namespace {

// Characters that change how the text around them is shown: the C0 and C1 controls, DEL, and the
// bidirectional embeddings, overrides and isolates (a right-to-left override makes "gpj.exe" of
// "exe.jpg").
bool IsControl(std::uint32_t c) {
  // Covers code points below 32 (including tab and newline), DEL and the C1 range 127 to 159,
  // U+202A to U+202E, and U+2066 to U+2069.
  return c < 32 || (c >= 127 && c <= 159) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The code point at text[at], and its length in bytes; length 0 for bytes that are not UTF-8
// (a stray continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
std::uint32_t DecodeUtf8(const std::string& text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(at);
  length = 0;
  if (b < 0x80) {
    length = 1;
    return b;
  }
  std::size_t n = 0;
  std::uint32_t c = 0;
  std::uint32_t least = 0;
  // least is the smallest code point each length may encode, which refuses overlong forms: C0 80
  // decodes to 0, below 0x80, and gives length 0.
  if ((b & 0xE0) == 0xC0) {
    n = 2, c = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, c = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, c = b & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text gives length 0.
  if (at + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  length = n;
  return c;
}

}  // namespace

// Returns the first problem in column order, naming the column, or empty when there is none. For
// example, a tab in Description gives "Description holds a control character (code 9).".
std::string ControlCharacterProblem(const TCameraViewRec& view) {
  for (const auto& column : kCameraViewColumns) {
    const std::string& text = view.*column.field;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t length = 0;
      const std::uint32_t c = DecodeUtf8(text, at, length);
      if (length == 0)
        return std::string(column.name) + " holds a byte that is not UTF-8 text (code " +
               std::to_string(static_cast<unsigned char>(text[at])) + ").";
      if (IsControl(c))
        return std::string(column.name) + " holds a control character (code " + std::to_string(c) +
               ").";
      at += length;
    }
  }
  return {};
}

namespace {

// The motion columns as this release reads them: each out of range or unreadable one is its
// default.
void NormalizeMotionColumns(TCameraViewRec& rec) {
  // For example, a sensitivity of "12" becomes "5", an area of "2.50" becomes "2.5", and an
  // unreadable area becomes "1".
  rec.MotionSensitivity = std::to_string(MotionSensitivityOf(rec.MotionSensitivity));
  std::string area;
  rec.MotionMinArea = ParseMotionMinArea(rec.MotionMinArea, area) ? area : "1";
  rec.MotionZones = MotionZonesOf(rec.MotionZones);
  rec.PreRecordSeconds = std::to_string(PreRecordSecondsOf(rec.PreRecordSeconds));
  rec.PostRecordSeconds = std::to_string(PostRecordSecondsOf(rec.PostRecordSeconds));
}

// The model's columns of a row of the views joined with their models, and the view's later
// columns as this release reads them: a view stored without a protocol (by the first release) is
// an http one, an unknown mode is "off", anything but a number of days is 0.
void TakeModelOfJoinedRow(const AdsQuery& query, TCameraViewRec& rec) {
  // Model fields are read by the model's column names.
  for (const auto& c : kCameraModelColumns)
    rec.Camera.*c.field = CutToWidth(query.FieldByName(c.name), c.width);
  // The model's Protocol is overwritten with the view's normalized protocol, so both always match
  // after a read.
  rec.Protocol = rec.Camera.Protocol = NormalizedProtocol(rec.Protocol);
  rec.RecordMode = NormalizedRecordMode(rec.RecordMode);
  rec.KeepDays = std::to_string(KeepDaysOf(rec.KeepDays));
  rec.KeepAspect = rec.KeepAspect == kFlagOn ? kFlagOn : kFlagOff;
  NormalizeMotionColumns(rec);
}

}  // namespace

// Lists at most 16 enabled views of one viewer that have a host and a description, ordered by
// description and filled into list from index 0.
bool Exec_CA_VIEW_Sel_Views(int viewNumber, TCameraViewList& list, int& count,
                            std::string& errorText) {
  ClearCameraViewList(list);
  count = 0;
  errorText.clear();
  std::unique_ptr<AdsQuery> query;
  try {
    // A viewer outside 1 to 5 fails before any query runs.
    if (viewNumber < 1 || viewNumber > 5)
      throw std::runtime_error("There is no camera viewer number " + std::to_string(viewNumber) +
                               ".");
    const std::string sql = ADS_FormatSQL(
        "SELECT TOP %d * FROM \"CA_VIEW\" LEFT OUTER JOIN \"CA_CAMERA\" ON "
        "\"CA_VIEW\".CameraGUID=\"CA_CAMERA\".CameraGUID WHERE \"CA_VIEW\".DisplayInView%d = %s "
        "AND \"CA_VIEW\".HostName <> %s AND \"CA_VIEW\".Description <> %s AND "
        "\"CA_VIEW\".Enabled = %s ORDER BY \"CA_VIEW\".Description;",
        {std::int64_t{16}, std::int64_t{viewNumber}, std::string("1"), std::string(), std::string(),
         std::string("1")});
    std::int64_t records = 0;
    std::string inner;
    if (!ADS_SelectQuery(kSharedConnectionName, sql, {},
                         {CaViewPasswordEntry(), CaCameraPasswordEntry()}, query, records, inner))
      throw std::runtime_error(inner);
    // count is the engine's record count capped at 16, the same cap the loop uses.
    const int total = static_cast<int>(std::min<std::int64_t>(records, 16));
    int filled = 0;
    query->First();
    while (!query->Eof() && filled < 16) {
      TCameraViewRec& rec = list[static_cast<std::size_t>(filled)];
      // Only the fields in kSelectedViewFields are copied. The others, such as Enabled,
      // DisplayInView2 to DisplayInView5, UserDefined and UserModified, keep the cleared defaults.
      // UserName finds the Username column because names compare without case.
      for (const char* name : kSelectedViewFields)
        for (const auto& c : kCameraViewColumns)
          if (SameText(c.name, name)) rec.*c.field = CutToWidth(query->FieldByName(name), c.width);
      TakeModelOfJoinedRow(*query, rec);
      ++filled;
      query->Next();
    }
    count = total;
    ADS_FreeQuery(query);
    return true;
  } catch (const std::exception& e) {
    ADS_FreeQuery(query);
    // On failure the list and count are reset, so a caller never sees a partial fill.
    ClearCameraViewList(list);
    count = 0;
    errorText = std::string("Exec_CA_VIEW_Sel_Views exception: ") + e.what();
    return false;
  }
}

// Returns every view, enabled or not and with or without a host, with all view columns read. Ties
// on description are ordered by key, so the order is fixed.
bool SelectAllCameraViews(std::vector<TCameraViewRec>& views, std::string& errorText) {
  views.clear();
  errorText.clear();
  std::unique_ptr<AdsQuery> query;
  try {
    std::int64_t records = 0;
    std::string inner;
    if (!ADS_SelectBound(kSharedConnectionName,
                         "SELECT * FROM \"CA_VIEW\" LEFT OUTER JOIN \"CA_CAMERA\" ON "
                         "\"CA_VIEW\".CameraGUID = \"CA_CAMERA\".CameraGUID ORDER BY "
                         "\"CA_VIEW\".Description, \"CA_VIEW\".ViewGUID",
                         {}, {CaViewPasswordEntry(), CaCameraPasswordEntry()}, query, records,
                         inner))
      throw std::runtime_error(inner);
    for (query->First(); !query->Eof(); query->Next()) {
      TCameraViewRec rec;
      // The view's columns come first in the joined result, so a name both tables have gives
      // the view's.
      for (const auto& c : kCameraViewColumns)
        rec.*c.field = CutToWidth(query->FieldByName(c.name), c.width);
      TakeModelOfJoinedRow(*query, rec);
      views.push_back(std::move(rec));
    }
    ADS_FreeQuery(query);
    return true;
  } catch (const std::exception& e) {
    ADS_FreeQuery(query);
    views.clear();
    errorText = std::string("SelectAllCameraViews exception: ") + e.what();
    return false;
  }
}

namespace {
// Empty SQL means ADS_FormatSQL could not build the statement; this is reported without running
// anything. The number of affected rows is not checked, so a statement that matches nothing still
// succeeds.
bool Exec(const char* operation, const std::string& sql, const std::string& passwordEntry,
          std::string& errorText) {
  errorText.clear();
  std::int64_t rows = 0;
  std::string inner;
  if (sql.empty()) {
    errorText = std::string(operation) + " exception: the statement could not be built";
    return false;
  }
  if (!ADS_ExecQuery(kSharedConnectionName, sql, {passwordEntry}, rows, inner, false)) {
    errorText = std::string(operation) + " exception: " + inner;
    return false;
  }
  return true;
}

// The motion columns, each stored in its normal form (a value out of range as its default).
void AddMotionArgs(const TCameraViewRec& view, std::vector<SqlArg>& args) {
  // Works on a copy, so the caller's record is not changed.
  TCameraViewRec normal = view;
  NormalizeMotionColumns(normal);
  args.emplace_back(normal.MotionSensitivity);
  args.emplace_back(normal.MotionMinArea);
  args.emplace_back(normal.MotionZones);
  args.emplace_back(normal.PreRecordSeconds);
  args.emplace_back(normal.PostRecordSeconds);
}

// A view's values in the order of kCameraViewColumns, each in its stored form: the one list
// that adding and changing a view both write (a test holds it against the columns by name).
std::vector<SqlArg> ViewRowValues(const TCameraViewRec& v) {
  // The first sixteen values are written as given, with no trimming or checks.
  std::vector<SqlArg> args = {
      v.ViewGUID,       v.CameraGUID,     v.Description,    v.Enabled,
      v.HostName,       v.Port,           v.UserName,       v.Password,
      v.URLPath,        v.ExtraInfo,      v.StretchImage,   v.DisplayInView1,
      v.DisplayInView2, v.DisplayInView3, v.DisplayInView4, v.DisplayInView5};
  // Every view written through this list is marked as user-defined and user-modified.
  args.emplace_back(std::string("1"));  // UserDefined
  args.emplace_back(std::string("1"));  // UserModified
  args.emplace_back(NormalizedProtocol(v.Protocol));
  args.emplace_back(NormalizedRecordMode(v.RecordMode));
  args.emplace_back(std::to_string(KeepDaysOf(v.KeepDays)));
  args.emplace_back(v.KeepAspect == kFlagOn ? kFlagOn : kFlagOff);
  args.emplace_back(v.OnvifAddress);
  args.emplace_back(v.OnvifEndpoint);
  args.emplace_back(v.SecondStream);
  AddMotionArgs(v, args);
  // The recorder name is trimmed; the other text columns are stored as given.
  args.emplace_back(Trim(v.Recorder));
  return args;
}
}  // namespace

bool Exec_CA_VIEW_Del_URL(const std::string& viewGUID, std::string& errorText) {
  return Exec("Exec_CA_VIEW_Del_URL",
              ADS_FormatSQL("DELETE FROM \"CA_VIEW\" WHERE ViewGUID = %s", {viewGUID}),
              CaViewPasswordEntry(), errorText);
}

// Every column in one statement, named: a view is never stored without some of them, and a
// table whose columns came in another order still takes the row.
bool Exec_CA_VIEW_Ins_URL(const TCameraViewRec& view, std::string& errorText) {
  // Builds 31 names and 31 "%s" placeholders, matched one for one by the 31 values of
  // ViewRowValues.
  std::string columns, values;
  for (const auto& c : kCameraViewColumns) {
    columns += std::string(columns.empty() ? "" : ",") + c.name;
    values += values.empty() ? "%s" : ",%s";
  }
  const std::vector<SqlArg> args = ViewRowValues(view);
  return Exec(
      "Exec_CA_VIEW_Ins_URL",
      ADS_FormatSQL("INSERT INTO \"CA_VIEW\" (" + columns + ") VALUES(" + values + ");", args),
      CaViewPasswordEntry(), errorText);
}

// Every column but the key, from the same list as adding a view.
bool Exec_CA_VIEW_Mod_URL(const TCameraViewRec& view, std::string& errorText) {
  // Assigns from column 1 onward, then moves the key to the end for the WHERE: values [G, C, D,
  // ...] become [C, D, ..., G]. A key that no row has updates nothing and still succeeds.
  const std::vector<SqlArg> all = ViewRowValues(view);
  std::string assignments;
  for (std::size_t i = 1; i < kCameraViewColumns.size(); ++i)
    assignments += std::string(i == 1 ? "" : ",") + kCameraViewColumns[i].name + " = %s";
  std::vector<SqlArg> args(all.begin() + 1, all.end());
  args.push_back(all.front());
  return Exec(
      "Exec_CA_VIEW_Mod_URL",
      ADS_FormatSQL("UPDATE \"CA_VIEW\" SET " + assignments + " WHERE ViewGUID = %s;", args),
      CaViewPasswordEntry(), errorText);
}

bool StoreViewPictureFit(const std::string& viewGUID, const std::string& stretchImage,
                         const std::string& keepAspect, std::string& errorText) {
  // Any value other than the on flag is stored as off.
  const auto flag = [](const std::string& text) { return text == kFlagOn ? kFlagOn : kFlagOff; };
  return Exec("StoreViewPictureFit",
              ADS_FormatSQL("UPDATE \"CA_VIEW\" SET StretchImage = %s, KeepAspect = %s WHERE "
                            "ViewGUID = %s;",
                            {flag(stretchImage), flag(keepAspect), viewGUID}),
              CaViewPasswordEntry(), errorText);
}

// Adds the model when no row has its Model. Otherwise it updates the row only when the new Updated
// stamp compares greater as plain text; an equal or older stamp writes nothing and still returns
// true.
bool Exec_CA_CAMERA_Update(const TCameraModelRec& model, std::string& errorText) {
  errorText.clear();
  std::unique_ptr<AdsQuery> query;
  try {
    std::int64_t records = 0;
    std::string inner;
    if (!ADS_SelectQuery(
            kSharedConnectionName,
            ADS_FormatSQL("SELECT * FROM \"CA_CAMERA\" WHERE Model = %s;", {model.Model}), {},
            {CaCameraPasswordEntry()}, query, records, inner))
      throw std::runtime_error(inner);
    std::string sql;
    if (records == 0) {
      std::vector<SqlArg> args;
      for (const auto& c : kCameraModelColumns) args.emplace_back(model.*c.field);
      // Uses 29 positional placeholders in kCameraModelColumns order, so the table's columns must
      // be in that same order.
      sql = ADS_FormatSQL(
          "INSERT INTO \"CA_CAMERA\" VALUES(%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, "
          "%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s);",
          args);
    } else {
      query->First();
      // Only the first matching row's stamp is compared, but the update's WHERE Model reaches
      // every row with that model.
      const std::string stored = query->FieldByName("Updated");
      // Plain texts, character code by character code.
      if (model.Updated.compare(stored) > 0) {
        std::vector<SqlArg> args;
        // Starting at 1 skips CameraGUID, so the stored key survives even though
        // CameraModelFromSection makes a fresh one each time. The model name goes last for the
        // WHERE.
        for (std::size_t i = 1; i < kCameraModelColumns.size(); ++i)
          args.emplace_back(model.*kCameraModelColumns[i].field);
        args.emplace_back(model.Model);
        sql = ADS_FormatSQL(
            "UPDATE \"CA_CAMERA\" SET ManufGUID = %s, Updated = %s, Model = %s, URLPath = %s, "
            "SupportsPTZ = %s, PresetsDelimiter = %s, GetPresetsURL = %s, GotoPresetURL = %s, "
            "PanURL = %s, PanLeft = %s, PanRight = %s, TiltURL = %s, TiltUp = %s, TiltDown = %s, "
            "ZoomURL = %s, ZoomIn = %s, ZoomOut = %s, MoveURL = %s, MoveHome = %s, MoveUp = %s, "
            "MoveDown = %s, MoveLeft = %s, MoveRight = %s, MoveUpLeft = %s, MoveUpRight = %s, "
            "MoveDownLeft = %s, MoveDownRight = %s, Protocol = %s WHERE Model = %s",
            args);
      }
    }
    // The query is freed before the write.
    ADS_FreeQuery(query);
    if (!sql.empty()) {
      std::int64_t rows = 0;
      if (!ADS_ExecQuery(kSharedConnectionName, sql, {CaCameraPasswordEntry()}, rows, inner, false))
        throw std::runtime_error(inner);
    }
    return true;
  } catch (const std::exception& e) {
    ADS_FreeQuery(query);
    errorText = std::string("Exec_CA_CAMERA_Update exception: ") + e.what();
    return false;
  }
}

namespace {

// The list's mark for a "1" flag: U+2022.
constexpr const char* kBullet = "\xE2\x80\xA2";

// The column of that name among the given ones (compared without case), else Description.
template <typename Names>
std::string OrderColumn(const std::string& field, const Names& names) {
  // Returns the list's own spelling, so the ORDER BY text always comes from the list. An unknown
  // field sorts by Description.
  for (const auto& name : names)
    if (SameText(field, name)) return name;
  return "Description";
}

}  // namespace

// Builds the statement behind the view list. The flags are shown as bullets or empty, the protocol
// as rtsp or http, and the mode as a known one or off. Recording names the recorder with a fresh
// recording status for the view, or is empty.
std::string ViewListStatement(const std::string& sortField, bool descending) {
  const std::string columns[] = {"ViewGUID", "CameraGUID", "Description", "Enabled",
                                 "HostName", "Port",       "URLPath",     "DisplayInView1",
                                 "Protocol", "RecordMode", "Recording"};
  // The protocol follows the first release's columns; a row stored without one is http. A
  // recording mode this release does not know is shown as what it does: off. A view is being
  // recorded when a recorder said so within the last half minute: the list names that recorder,
  // so that a station on a shared list sees which machine records each view.
  std::string modes;
  // Adds one placeholder per known mode, for example "%s, %s, %s" for three modes.
  std::vector<SqlArg> modeArgs;
  for (const auto& mode : RecordModes()) {
    modes += modes.empty() ? "%s" : ", %s";
    modeArgs.emplace_back(mode);
  }
  // The values must follow the placeholders in order: Enabled (flag, bullet, empty),
  // DisplayInView1 (the same), Protocol (rtsp, rtsp, http), the modes, off, the recording state,
  // the cutoff, and the empty fallback.
  std::vector<SqlArg> args = {
      std::string("1"),           std::string(kBullet),       std::string(),
      std::string("1"),           std::string(kBullet),       std::string(),
      std::string(kProtocolRtsp), std::string(kProtocolRtsp), std::string(kProtocolHttp)};
  args.insert(args.end(), modeArgs.begin(), modeArgs.end());
  args.emplace_back(std::string(kRecordOff));
  args.emplace_back(std::string(kStateRecording));
  // Recorders stamp their status with their own clock, so the same clock judges it fresh.
  args.emplace_back(std::int64_t{WallClockMs() - kRecorderStatusFreshMs});
  // Recording is empty when no recorder has a fresh status.
  args.emplace_back(std::string());
  // Takes the newest status row in the recording state stamped at or after the cutoff. With a
  // half-minute freshness and a clock at 100000 ms, a stamp of 75000 counts and one of 65000 does
  // not.
  std::string sql = ADS_FormatSQL(
      "SELECT ViewGUID, CameraGUID, Description, CASE WHEN Enabled = %s THEN %s ELSE %s END AS "
      "Enabled,HostName, Port, URLPath, CASE WHEN DisplayInView1 = %s THEN %s ELSE %s END AS "
      "DisplayInView1, CASE WHEN Protocol = %s THEN %s ELSE %s END AS Protocol, CASE WHEN "
      "lower(trim(RecordMode)) IN (" +
          modes +
          ") THEN lower(trim(RecordMode)) ELSE %s END AS RecordMode, coalesce((SELECT s.Recorder "
          "FROM \"CA_RECORDER_STATUS\" s WHERE s.ViewGUID = \"CA_VIEW\".ViewGUID AND s.State = %s "
          "AND s.UpdatedMs >= %d ORDER BY s.UpdatedMs DESC LIMIT 1), %s) AS Recording FROM "
          "\"CA_VIEW\"",
      args);
  // The sort column is picked from the list's eleven names; Recording sorts by recorder name.
  sql += " ORDER BY " + OrderColumn(sortField, columns);
  sql += descending ? " DESC " : " ASC ";
  return sql + ";";
}

// Any view column can be the sort. The rows come back as stored, without the normalizing the other
// selects apply.
bool SelectViews(const std::string& sortField, bool descending, std::unique_ptr<AdsQuery>& query,
                 std::string& errorText) {
  std::vector<std::string> columns;
  for (const auto& column : kCameraViewColumns) columns.emplace_back(column.name);
  std::string sql = ADS_FormatSQL("SELECT * FROM \"CA_VIEW\"", {});
  sql += " ORDER BY " + OrderColumn(sortField, columns);
  sql += descending ? " DESC " : " ASC ";
  sql += ";";
  std::int64_t count = 0;
  return ADS_SelectQuery(kSharedConnectionName, sql, {},
                         {CaViewPasswordEntry(), CaCameraPasswordEntry()}, query, count, errorText);
}

bool SelectCameraModels(std::unique_ptr<AdsQuery>& query, std::string& errorText) {
  std::int64_t count = 0;
  return ADS_SelectQuery(kSharedConnectionName,
                         ADS_FormatSQL("SELECT * FROM \"CA_CAMERA\" ORDER BY Model;", {}), {},
                         {CaViewPasswordEntry(), CaCameraPasswordEntry()}, query, count, errorText);
}

// count(*) always yields one row, so "n" is read without checking the row count.
bool CountCameraViews(std::int64_t& count, std::string& errorText) {
  count = 0;
  std::unique_ptr<AdsQuery> query;
  std::int64_t rows = 0;
  if (!ADS_SelectBound(kSharedConnectionName, "SELECT count(*) AS n FROM \"CA_VIEW\"", {},
                       {CaViewPasswordEntry()}, query, rows, errorText))
    return false;
  count = std::stoll(query->FieldByName("n"));
  return true;
}

// Matches the model without case and orders by rowid, so the earliest-added of same-named models
// wins. No match leaves key empty and still succeeds.
bool FindCameraModelKey(const std::string& model, std::string& key, std::string& errorText) {
  key.clear();
  std::unique_ptr<AdsQuery> query;
  std::int64_t rows = 0;
  if (!ADS_SelectBound(kSharedConnectionName,
                       "SELECT CameraGUID FROM \"CA_CAMERA\" WHERE Model = ? COLLATE NOCASE "
                       "ORDER BY rowid LIMIT 1",
                       {model}, {CaCameraPasswordEntry()}, query, rows, errorText))
    return false;
  if (rows > 0) key = query->FieldByName("CameraGUID");
  return true;
}

}  // namespace vistrelon
