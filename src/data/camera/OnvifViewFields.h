// A view's connection fields from the stream addresses an ONVIF device stated.
#pragma once

#include <string>
#include <vector>

#include "data/camera/CameraDb.h"

namespace vistrelon {

// Host, port, path and extra info of the main stream (protocol rtsp), and the second stream
// (empty: none) as a URL without login; any login the device put into its addresses is
// dropped, the view's own is used. False with the reason when an address cannot be read.
bool SetOnvifStreams(const std::string& mainUri, const std::string& secondUri, TCameraViewRec& view,
                     std::string& errorText);

// A description for a found device: its name, else maker and model, else its host; cut to
// the column's width.
std::string OnvifViewDescription(const std::string& name, const std::string& maker,
                                 const std::string& model, const std::string& host);

// The view that already shows a found device: the first with its endpoint reference, else the
// first with its device service address (letter case and blanks around not counted); -1 when
// none does.
int ViewOfOnvifDevice(const std::vector<TCameraViewRec>& views, const std::string& endpoint,
                      const std::string& address);

}  // namespace vistrelon
