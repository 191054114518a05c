/*
 * Keeps one opener for the whole program in a function-local static, so it exists at first use
 * from any caller; installing another replaces it, and an empty opener turns the footage commands
 * off again.
 */
#include "app/FootageBrowserHook.h"

#include <utility>

namespace vistrelon {

namespace {
FootageBrowserOpener& Opener() {
  static FootageBrowserOpener opener;
  return opener;
}
}  // namespace

void SetFootageBrowserOpener(FootageBrowserOpener opener) {
  Opener() = std::move(opener);
}

bool FootageBrowserAvailable() {
  return static_cast<bool>(Opener());
}

void OpenFootageBrowser(QWidget* from) {
  if (Opener()) Opener()(from);
}

}  // namespace vistrelon
