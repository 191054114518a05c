/*
 * Fills a tile's Go To Preset Position submenu with the camera's presets and moves the camera to a
 * chosen one. There are two routes. An ONVIF camera is asked and moved through its PTZ service as
 * jobs on the tile's command queue. Any other camera is asked and moved through HTTP requests
 * built from the camera record. Fetch lets only one request run at a time: fetchRunning_ holds
 * back a second one, and menuWanted_ remembers whether any caller wanted the menu shown.
 * ListReceived clears both flags, rebuilds the submenu, and calls showList only when that was
 * asked and the list is not empty.
 */
#include "app/TilePresets.h"

#include <QAction>
#include <QMenu>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/TformViewChild.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "net/CameraCommands.h"
#include "net/OnvifPtz.h"
#include "services/Utilities.h"

namespace vistrelon {

TilePresets::TilePresets(TformViewChild& tile, std::function<void()> showList)
    : tile_(tile), showList_(std::move(showList)) {}

bool TilePresets::Listed() const {
  return tile_.OnvifSteering() || !tile_.ViewRecord().Camera.GetPresetsURL.empty();
}

void TilePresets::CameraAnswered() {
  if (!readWhenAnswered_) return;
  // The flag is cleared before the check, so a camera without a list is not asked again on later
  // answers either.
  readWhenAnswered_ = false;
  if (Listed()) Fetch(false);
}

void TilePresets::Choose(QAction* sender) {
  try {
    if (!sender) return;
    // An ONVIF camera also handles Refresh Presets in ChooseOnvif.
    if (tile_.OnvifSteering()) {
      ChooseOnvif(sender);
      return;
    }
    if (sender == tile_.mnuRefreshPresets) {
      Fetch(true);
      return;
    }
    CameraCommandRequest url;
    // A preset entry's text is the preset name; if no address can be built, nothing is sent.
    if (BuildGotoPresetURL(tile_.CommandTarget(), S(sender->text()), url))
      tile_.CommandQueue().SendInBackground(url);
  } catch (const std::exception& e) {
    DisplayMsg(std::string("DoRefreshPresets exception: ") + e.what(), true);
  }
}

void TilePresets::ChooseOnvif(QAction* sender) {
  if (sender != tile_.mnuRefreshPresets) {
    const std::string name = S(sender->text());
    // The steering object and the name are captured by value, so the queued job does not read the
    // menu entry later.
    tile_.CommandQueue().Run([ptz = tile_.OnvifSteering(), name](std::string& error) {
      return ptz->GotoPresetNamed(name, error);
    });
    return;
  }
  Fetch(true);
}

void TilePresets::Fetch(bool showMenu) {
  // A list already on its way is shown when it comes if the user asked meanwhile.
  menuWanted_ = menuWanted_ || showMenu;
  if (fetchRunning_) {
    if (menuWanted_) tile_.setCursor(Qt::BusyCursor);
    return;
  }
  bool queued = false;
  if (const auto& onvifPtz = tile_.OnvifSteering()) {
    // Shared by the queued job, which fills it, and the completion, which parses it. For example,
    // presets named "Door" and (unnamed) token "2" give "=Door\n=2\n".
    auto names = std::make_shared<std::string>();
    fetchRunning_ = true;
    queued = tile_.CommandQueue().Run(
        [ptz = onvifPtz, names](std::string& error) {
          std::vector<OnvifPreset> presets;
          if (!ptz->Presets(presets, error)) return false;
          // One "=name" line each, as a preset list of an HTTP camera reads.
          for (const auto& p : presets) *names += "=" + (p.name.empty() ? p.token : p.name) + "\n";
          return true;
        },
        &tile_, [this, names](bool) { ListReceived(*names); });
  } else {
    CameraCommandRequest url;
    if (!BuildPresetListURL(tile_.CommandTarget(), url)) {
      // With no list address, the submenu is cleared and disabled.
      ListReceived(std::string());
      return;
    }
    // The window goes on while the camera answers (at most ten seconds).
    fetchRunning_ = true;
    queued = tile_.CommandQueue().Fetch(
        url, &tile_, [this](const std::string& response) { ListReceived(response); });
  }
  if (!queued) {
    // Nothing was queued: both flags are reset so that a later request can run, and the menu stays
    // as it was.
    fetchRunning_ = false;
    menuWanted_ = false;
    return;
  }
  if (menuWanted_) tile_.setCursor(Qt::BusyCursor);
}

void TilePresets::ListReceived(const std::string& response) {
  try {
    // The flags are reset before parsing, so that a thrown error still lets the next fetch run.
    fetchRunning_ = false;
    const bool showMenu = menuWanted_;
    menuWanted_ = false;
    tile_.unsetCursor();
    const auto presets = ParsePresetList(
        response,
        tile_.OnvifSteering() ? '=' : PresetDelimiter(tile_.ViewRecord().Camera.PresetsDelimiter));
    QMenu* menu = tile_.mnuGotoPresetPosition;
    menu->clear();
    // clear removes the old entries, the placeholder among them, so its pointer is dropped.
    tile_.mnuDummy = nullptr;
    for (const auto& name : presets) {
      auto* entry = menu->addAction(Q(Trim(name)));
      // With the tile as context, the connection ends when the tile goes.
      QObject::connect(entry, &QAction::triggered, &tile_, [this, entry] { Choose(entry); });
    }
    menu->setEnabled(!presets.empty());
    if (presets.empty() || !showMenu) return;
    showList_();
  } catch (const std::exception& e) {
    DisplayMsg(std::string("DoRefreshPresets exception: ") + e.what(), true);
  }
}

}  // namespace vistrelon
