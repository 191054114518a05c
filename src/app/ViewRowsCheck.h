// The record editor's rows checked before they are stored or previewed: trimmed and normalised
// in place, and a row that cannot be taken focused with the user told why.
#pragma once

#include <string>

#include "framework/Tlinspector.h"

namespace vistrelon {

class TformEditURL;
class ViewRowsRecord;

class ViewRowsCheck {
 public:
  // The editor and its rows' reader; both outlive the check.
  ViewRowsCheck(TformEditURL& form, const ViewRowsRecord& record);

  // False (after saying so) for a missing description or host, or a row that does not read.
  // A host typed with "http://" or "rtsp://" loses it and sets the protocol; a port that is not
  // a number in 1..65535 becomes the protocol's default (80 or 554).
  bool Run();

 private:
  bool Description();
  bool NoControlCharacters();
  // Sets rtsp to whether the rows now name that protocol.
  bool HostField(bool& rtsp);
  void PortAndPath(bool rtsp);
  bool RecordingRows();
  bool SecondStream();
  void ExtraInfo();
  // Focus the row and say the input is not valid, the second with the problem found; false.
  bool Refuse(Tlinspector::Row* row);
  bool RefuseWith(Tlinspector::Row* row, const std::string& problem);

  TformEditURL& form_;
  const ViewRowsRecord& record_;
};

}  // namespace vistrelon
