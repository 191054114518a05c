// A camera tile's presets: the list a camera gives (over HTTP, or from an ONVIF device's PTZ
// service), put into the tile's Go To Preset Position submenu, and the moves to a preset. The
// tile keeps the menu; this fills it and does what its preset entries ask.
#pragma once

#include <functional>
#include <string>

class QAction;

namespace vistrelon {

class TformViewChild;

class TilePresets {
 public:
  // showList opens the tile's menu again, where it last opened, with the preset submenu open
  // on the fresh list. The tile owns this and outlives it.
  TilePresets(TformViewChild& tile, std::function<void()> showList);
  TilePresets(const TilePresets&) = delete;
  TilePresets& operator=(const TilePresets&) = delete;

  // Whether the tile's camera gives a list: an ONVIF one, or a model with a preset list address.
  bool Listed() const;
  // With the Refresh Presets entry: asks the camera for its presets, fills the submenu and
  // opens the menu again on it. With a preset entry: moves the camera there.
  void Choose(QAction* sender);
  // A new connection: the list is read once the camera first answers.
  void ReadWhenAnswered() { readWhenAnswered_ = true; }
  // The camera answers: a camera with presets has them listed, so that Go To Preset Position
  // works without Refresh Presets first.
  void CameraAnswered();

 private:
  void ChooseOnvif(QAction* sender);
  // Asks the camera for its presets and fills Go To Preset Position; with showMenu the menu
  // opens on the fresh list.
  void Fetch(bool showMenu);
  void ListReceived(const std::string& response);

  TformViewChild& tile_;
  std::function<void()> showList_;
  bool fetchRunning_ = false;
  bool menuWanted_ = false;        // the list is shown as a menu when it comes
  bool readWhenAnswered_ = false;  // read the presets when the camera first answers
};

}  // namespace vistrelon
