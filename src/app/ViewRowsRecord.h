// The record editor's rows as a camera view: the record they make, to store or to check, and a
// stored view shown in them.
#pragma once

#include <QString>
#include <string>

namespace vistrelon {

class AdsQuery;
class TformEditURL;
struct TCameraViewRec;

// The protocol row shows "HTTP" or "RTSP"; the table stores "http" or "rtsp".
inline const QString kShownHttp = "HTTP";
inline const QString kShownRtsp = "RTSP";
// The protocol row's text for a stored protocol; one stored without (by the first release) is
// an http one.
QString ShownProtocol(const std::string& stored);

class ViewRowsRecord {
 public:
  // The editor owns this and outlives it; its rows are built already.
  explicit ViewRowsRecord(TformEditURL& form) : form_(form) {}

  // The record the rows make, under the view's key and its model's.
  TCameraViewRec Read(const std::string& viewGUID, const std::string& modelKey) const;
  // The address the rows make, as BuildURL leaves it; false when they make none.
  bool URL(std::string& url) const;
  // Fills the rows from the views' current record; values out of range show what is used
  // instead. The model row is the editor's, as it looks the model up.
  void Show(const AdsQuery* views);

 private:
  TformEditURL& form_;
};

}  // namespace vistrelon
