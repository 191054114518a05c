/*
 * Checks and normalises the editor's rows in a fixed order, stopping at the first failure. Run
 * commits any open edit, then checks the description, control characters, the host field, port and
 * path, the recording rows, the second stream and the extra info. Each step writes its trimmed or
 * normalised text back into its row, so later steps and the record read afterwards see the result.
 * A refusal focuses the offending row and shows the invalid-input message, with the problem text
 * when there is one. Any std::exception thrown by a step ends the check with the plain message.
 */
#include "app/ViewRowsCheck.h"

#include <stdexcept>
#include <utility>

#include "app/TformEditURL.h"
#include "app/ViewRowsRecord.h"
#include "data/camera/CameraDb.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "net/HostField.h"
#include "net/Url.h"
#include "services/Language.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// The row's text as a std::string, the form the splitters and parsers take.
std::string Text(const Tlinspector::Row* row) {
  return S(row->Text());
}

}  // namespace

ViewRowsCheck::ViewRowsCheck(TformEditURL& form, const ViewRowsRecord& record)
    : form_(form), record_(record) {}

bool ViewRowsCheck::Run() {
  try {
    // Commits an edit still open in the inspector, so the checks read what was last typed.
    form_.theInspector->PostEditor();
    if (!Description() || !NoControlCharacters()) return false;
    bool rtsp = false;
    // HostField has to come before PortAndPath: it may fill the port row and decides the protocol
    // whose default port an unreadable port gets.
    if (!HostField(rtsp)) return false;
    PortAndPath(rtsp);
    if (!RecordingRows() || !SecondStream()) return false;
    ExtraInfo();
    return true;
  } catch (const std::exception&) {
    // A row's text that cannot be handled at all ends the check like one that does not read.
    DisplayMsg(Translate("~INVALID_USER_INPUT"), false);
    return false;
  }
}

bool ViewRowsCheck::Refuse(Tlinspector::Row* row) {
  form_.FocusInspectorRow(row);
  DisplayMsg(Translate("~INVALID_USER_INPUT"), false);
  return false;
}

bool ViewRowsCheck::RefuseWith(Tlinspector::Row* row, const std::string& problem) {
  form_.FocusInspectorRow(row);
  DisplayMsg(Translate("~INVALID_USER_INPUT") + "\r\n\r\n" + problem, false);
  return false;
}

bool ViewRowsCheck::Description() {
  Tlinspector::Row* description = form_.inspDescription;
  description->SetText(description->Text().trimmed());
  // A description of blanks only is trimmed to empty and refused.
  return !description->Text().isEmpty() || Refuse(description);
}

bool ViewRowsCheck::NoControlCharacters() {
  TformEditURL& f = form_;
  // A control character is named as such, wherever it is, before the host is taken apart
  // (blanks around the texts go first, as they always did).
  for (Tlinspector::Row* row : {f.inspHostName, f.inspURLPath, f.inspExtraInfo})
    row->SetText(row->Text().trimmed());
  // The record is read with empty keys because only its texts matter to the control-character
  // check.
  const std::string problem = ControlCharacterProblem(record_.Read({}, {}));
  if (problem.empty()) return true;
  const std::pair<Tlinspector::Row*, const char*> rows[] = {{f.inspDescription, "Description"},
                                                            {f.inspHostName, "HostName"},
                                                            {f.inspPort, "Port"},
                                                            {f.inspUsername, "Username"},
                                                            {f.inspPassword, "Password"},
                                                            {f.inspURLPath, "URLPath"},
                                                            {f.inspExtraInfo, "ExtraInfo"},
                                                            {f.inspSecondStream, "SecondStream"}};
  // The problem text is matched by prefix: every row whose column name followed by a blank starts
  // it gets the focus.
  for (const auto& [row, column] : rows)
    if (problem.rfind(std::string(column) + " ", 0) == 0) f.FocusInspectorRow(row);
  DisplayMsg(Translate("~INVALID_USER_INPUT") + "\r\n\r\n" + problem, false);
  return false;
}

bool ViewRowsCheck::HostField(bool& rtsp) {
  TformEditURL& f = form_;
  // A host typed as a URL is taken apart into the rows: the scheme says which protocol the
  // camera speaks, and a login, port, path and query go to their own rows (a password never
  // stays in the host).
  vistrelon::HostField field;
  std::string hostProblem;
  if (!SplitHostField(Text(f.inspHostName), field, hostProblem))
    return RefuseWith(f.inspHostName, hostProblem);
  if (field.protocol == kProtocolHttp) f.inspProtocol->SetText(kShownHttp);
  if (field.protocol == kProtocolRtsp) f.inspProtocol->SetText(kShownRtsp);
  if (field.hasUser) f.inspUsername->SetText(Q(field.user));
  if (field.hasPassword) f.inspPassword->SetText(Q(field.password));
  if (!field.port.empty()) f.inspPort->SetText(Q(field.port));
  if (!field.path.empty()) f.inspURLPath->SetText(Q(field.path));
  if (!field.query.empty()) f.inspExtraInfo->SetText(Q(field.query));
  // Without a scheme in the host the protocol row keeps its text, and any text other than RTSP
  // ends as HTTP.
  rtsp = f.inspProtocol->Text() == kShownRtsp;
  f.inspProtocol->SetText(rtsp ? kShownRtsp : kShownHttp);
  f.inspHostName->SetText(Q(field.host));
  // A host left empty after the split is refused, even when the other rows were filled from it.
  return !field.host.empty() || Refuse(f.inspHostName);
}

void ViewRowsCheck::PortAndPath(bool rtsp) {
  TformEditURL& f = form_;
  // A port that is not taken comes back as 0 and gets the protocol's default: "70000" or "abc"
  // over RTSP becomes 554, over HTTP 80.
  int port = static_cast<int>(DecimalInRange(Trim(Text(f.inspPort)), 5, 1, 65535, 0));
  if (port == 0) port = DefaultPort(rtsp ? StreamProtocol::kRtsp : StreamProtocol::kHttp);
  f.inspPort->SetText(QString::number(port));
  QString path = f.inspURLPath->Text().trimmed();
  // "cam/video" becomes "/cam/video"; an empty path stays empty.
  if (!path.isEmpty() && !path.startsWith('/')) path.prepend('/');
  f.inspURLPath->SetText(path);
}

bool ViewRowsCheck::RecordingRows() {
  TformEditURL& f = form_;
  std::string days;
  if (!ParseKeepDays(Text(f.inspKeepDays), days)) return Refuse(f.inspKeepDays);
  f.inspKeepDays->SetText(Q(days));
  const std::pair<Tlinspector::Row*, bool (*)(const std::string&, std::string&)> motion[] = {
      {f.inspMotionSensitivity, ParseMotionSensitivity},
      {f.inspMotionMinArea, ParseMotionMinArea},
      {f.inspPreRecordSeconds, ParsePreRecordSeconds},
      {f.inspPostRecordSeconds, ParsePostRecordSeconds},
      {f.inspRecorder, ParseRecorderName},
  };
  // Each parser hands back normalised text that replaces the row's text; the first row it does not
  // take ends the check.
  for (const auto& [row, parse] : motion) {
    std::string value;
    if (!parse(Text(row), value)) return Refuse(row);
    row->SetText(Q(value));
  }
  return true;
}

bool ViewRowsCheck::SecondStream() {
  Tlinspector::Row* secondStreamRow = form_.inspSecondStream;
  std::string secondStream, secondStreamProblem;
  if (!ParseSecondStream(Text(secondStreamRow), secondStream, secondStreamProblem))
    return RefuseWith(secondStreamRow, secondStreamProblem);
  secondStreamRow->SetText(Q(secondStream));
  return true;
}

void ViewRowsCheck::ExtraInfo() {
  Tlinspector::Row* extraInfo = form_.inspExtraInfo;
  QString extra = extraInfo->Text().trimmed();
  // "a=1" becomes "?a=1"; an empty text stays empty.
  if (!extra.isEmpty() && !extra.startsWith('?')) extra.prepend('?');
  extraInfo->SetText(extra);
}

}  // namespace vistrelon
