/*
 * Starts the language service then TPSysTools, and stops them in the reverse order.
 */
#include "services/CommonServices.h"

#include "services/Language.h"
#include "services/SettingsStore.h"

namespace vistrelon {

void StartCommonServices() {
  LanguageInitialize();
  TPSysToolsInitialize();
}

void StopCommonServices() {
  TPSysToolsFinalize();
  LanguageFinalize();
}

}  // namespace vistrelon
