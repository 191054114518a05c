// The way into the footage browser from the camera viewers. The footage browser installs its
// opener at program start; until then the viewers' footage commands are off.
#pragma once

#include <functional>

class QWidget;

namespace vistrelon {

// Opens (or activates) the footage browser for the window `from` (a viewer window or a tile).
using FootageBrowserOpener = std::function<void(QWidget* from)>;

void SetFootageBrowserOpener(FootageBrowserOpener opener);
bool FootageBrowserAvailable();
// Does nothing while no footage browser is installed.
void OpenFootageBrowser(QWidget* from);

}  // namespace vistrelon
