// The record editor's URL Preview page: a viewer frame connected to the address the rows make,
// its connection light and that address shown with the password masked. Entering the page tries
// the camera by itself, but not again on an address and login the camera refused.
#pragma once

#include <string>

namespace vistrelon {

class TformEditURL;
class ViewRowsRecord;

class URLPreviewPage {
 public:
  // The editor and its rows' reader; both outlive the page's helper.
  URLPreviewPage(TformEditURL& form, const ViewRowsRecord& rows);
  URLPreviewPage(const URLPreviewPage&) = delete;
  URLPreviewPage& operator=(const URLPreviewPage&) = delete;

  // Makes the page's widgets (the editor's tsURLPreview, lframe_IPCamViewer1, edtURL ..) as
  // the editor's tab.
  void Build();
  // Disconnects the frame; with connect set and the page shown, connects it to the rows'
  // address and shows that address.
  void Connect(bool connect);
  // The page was entered with rows that passed their check.
  void Entered();
  // The frame's connection status: the light, and Reconnect when not connected.
  void ConnectStatus(int code);

 private:
  TformEditURL& form_;
  const ViewRowsRecord& rows_;
  // The address the page last tried on its own; cleared unless the camera refused the login
  // there, so that it is not tried again by itself until the address or the login changes.
  std::string autoTriedUrl_;
};

}  // namespace vistrelon
