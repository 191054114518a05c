// A camera tile's AVI capture: starting and stopping it, the files it writes into and whether
// another tile holds those files. The tile keeps its menu entries and asks this for their
// state; the wait for the main stream's first picture is the tile's stream choice, not this.
#pragma once

#include <QString>
#include <string>

#include "services/CaptureSettings.h"

class QWidget;

namespace vistrelon {

class Tlframe_IPCamViewer;

class TileCapture {
 public:
  // tile names the capture's files (its object name, "cap%.3d"); frame records them. Both
  // outlive this: the tile owns it.
  TileCapture(const QWidget& tile, Tlframe_IPCamViewer& frame);
  TileCapture(const TileCapture&) = delete;
  TileCapture& operator=(const TileCapture&) = delete;

  // The capture arguments from section "Capture" of the settings, for the tile's name now.
  TCaptureParamsRec ReadSettings() const;
  // Starts recording the frame's stream under streamName, unless it cannot capture, the limit
  // of captures is reached or another tile writes the files of this tile's name.
  void Start(const std::string& streamName);
  void Stop();
  // Whether this capture runs and writes the files of a tile named captureName.
  bool CapturesAs(const std::string& captureName) const;
  // Whether Start Capture may be chosen now.
  bool MayStart() const;
  // Why Start Capture is greyed, for its tip; empty while capturing or when it may start.
  QString StartRefusal() const;

 private:
  bool FilesInUse() const;

  const QWidget& tile_;
  Tlframe_IPCamViewer& frame_;
  // The name the running capture's files carry; the tile may have moved since it began.
  std::string captureName_;
};

}  // namespace vistrelon
