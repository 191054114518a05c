/*
 * Maps between the editor's inspector rows and a camera view. Read turns the rows into a
 * TCameraViewRec, copying most texts as they stand and normalising only the protocol and record
 * mode. URL builds the camera address from the same rows through BuildURL. Show works the other
 * way, filling the rows from the current record of a views query. Some fields are shown unchanged;
 * protocol, record mode and the recording numbers pass through readers that put in the value
 * actually used.
 */
#include "app/ViewRowsRecord.h"

#include <utility>

#include "app/TformEditURL.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "framework/FormUtilities.h"
#include "net/HttpFunctions.h"
#include "net/Url.h"

namespace vistrelon {

namespace {

// The row's text as a std::string, the form the record and BuildURL take.
std::string Text(const Tlinspector::Row* row) {
  return S(row->Text());
}

}  // namespace

// Any stored text that ProtocolFromText does not read as RTSP, an empty one included, shows as
// HTTP.
QString ShownProtocol(const std::string& stored) {
  return ProtocolFromText(stored) == StreamProtocol::kRtsp ? kShownRtsp : kShownHttp;
}

// The keys are not taken from the rows but passed in, so a record for the control-character check
// can be read with empty ones.
TCameraViewRec ViewRowsRecord::Read(const std::string& viewGUID,
                                    const std::string& modelKey) const {
  const TformEditURL& f = form_;
  TCameraViewRec view;
  view.ViewGUID = viewGUID;
  view.CameraGUID = modelKey;
  view.Description = Text(f.inspDescription);
  view.Enabled = Text(f.inspEnabled);
  view.HostName = Text(f.inspHostName);
  view.Port = Text(f.inspPort);
  view.UserName = Text(f.inspUsername);
  view.Password = Text(f.inspPassword);
  view.URLPath = Text(f.inspURLPath);
  view.ExtraInfo = Text(f.inspExtraInfo);
  view.StretchImage = Text(f.inspStretchImage);
  // Unlike StretchImage, which is the row's text, KeepAspect comes from the row's check state,
  // stored as the on or off flag.
  view.KeepAspect = f.inspKeepAspect->Checked() ? kFlagOn : kFlagOff;
  view.DisplayInView1 = Text(f.inspDisplayInView1);
  // A named text: GCC 12 warns falsely (-Wrestrict) about assigning a literal of one character.
  view.DisplayInView2 = view.DisplayInView3 = view.DisplayInView4 = view.DisplayInView5 = kFlagOff;
  // Protocol and record mode are normalised here, so the record holds the table's form whatever
  // the row shows.
  view.Protocol = NormalizedProtocol(Text(f.inspProtocol));
  view.RecordMode = NormalizedRecordMode(Text(f.inspRecordMode));
  view.KeepDays = Text(f.inspKeepDays);
  view.MotionSensitivity = Text(f.inspMotionSensitivity);
  view.MotionMinArea = Text(f.inspMotionMinArea);
  view.PreRecordSeconds = Text(f.inspPreRecordSeconds);
  view.PostRecordSeconds = Text(f.inspPostRecordSeconds);
  view.MotionZones = Text(f.inspMotionZones);
  view.SecondStream = Text(f.inspSecondStream);
  view.OnvifAddress = Text(f.inspOnvifAddress);
  view.OnvifEndpoint = Text(f.inspOnvifEndpoint);
  view.Recorder = Text(f.inspRecorder);
  return view;
}

// The protocol is read from the row through ProtocolFromText and the other rows are passed as they
// stand; BuildURL's result and answer are returned unchanged.
bool ViewRowsRecord::URL(std::string& url) const {
  const TformEditURL& f = form_;
  return BuildURL(ProtocolFromText(Text(f.inspProtocol)), Text(f.inspHostName), Text(f.inspPort),
                  Text(f.inspUsername), Text(f.inspPassword), Text(f.inspURLPath),
                  Text(f.inspExtraInfo), url);
}

void ViewRowsRecord::Show(const AdsQuery* views) {
  TformEditURL& f = form_;
  const std::pair<Tlinspector::Row*, const char*> fields[] = {
      {f.inspDescription, "Description"},   {f.inspEnabled, "Enabled"},
      {f.inspHostName, "HostName"},         {f.inspPort, "Port"},
      {f.inspURLPath, "URLPath"},           {f.inspExtraInfo, "ExtraInfo"},
      {f.inspUsername, "Username"},         {f.inspPassword, "Password"},
      {f.inspStretchImage, "StretchImage"}, {f.inspDisplayInView1, "DisplayInView1"},
      {f.inspKeepAspect, "KeepAspect"},     {f.inspViewGUID, "ViewGUID"},
      {f.inspCameraGUID, "CameraGUID"},     {f.inspSecondStream, "SecondStream"},
      {f.inspOnvifAddress, "OnvifAddress"}, {f.inspOnvifEndpoint, "OnvifEndpoint"},
      {f.inspRecorder, "Recorder"},
  };
  // These rows take the stored text unchanged, through ADS_FieldAsString for each named field.
  for (const auto& [row, field] : fields) row->SetText(Q(ADS_FieldAsString(views, field)));
  // A view stored without a protocol (by the first release) is an http one.
  f.inspProtocol->SetText(ShownProtocol(ADS_FieldAsString(views, "Protocol")));
  // Views stored before recording existed (or by a release with modes this one does not
  // know) show what the recorder does with them: off, for ever.
  f.inspRecordMode->SetText(Q(NormalizedRecordMode(ADS_FieldAsString(views, "RecordMode"))));
  // KeepDaysOf turns the stored text into the number shown, and an out-of-range value shows the
  // one used instead.
  f.inspKeepDays->SetText(QString::number(KeepDaysOf(ADS_FieldAsString(views, "KeepDays"))));
  // Stored values out of range show what detection uses instead.
  f.inspMotionSensitivity->SetText(
      QString::number(MotionSensitivityOf(ADS_FieldAsString(views, "MotionSensitivity"))));
  std::string area;
  // A stored area that ParseMotionMinArea accepts keeps its parsed text; anything else shows the
  // number MotionMinAreaOf gives.
  f.inspMotionMinArea->SetText(
      ParseMotionMinArea(ADS_FieldAsString(views, "MotionMinArea"), area)
          ? Q(area)
          : QString::number(MotionMinAreaOf(ADS_FieldAsString(views, "MotionMinArea"))));
  f.inspPreRecordSeconds->SetText(
      QString::number(PreRecordSecondsOf(ADS_FieldAsString(views, "PreRecordSeconds"))));
  f.inspPostRecordSeconds->SetText(
      QString::number(PostRecordSecondsOf(ADS_FieldAsString(views, "PostRecordSeconds"))));
  f.inspMotionZones->SetText(Q(MotionZonesOf(ADS_FieldAsString(views, "MotionZones"))));
}

}  // namespace vistrelon
