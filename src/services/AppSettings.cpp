#include "services/AppSettings.h"

#include "services/RegIni.h"
#include "services/SettingsStore.h"

namespace vistrelon {

std::string ReadSetting(const std::string& section, const std::string& key,
                        const std::string& defaultValue) {
  if (section.empty() || key.empty()) return defaultValue;
  std::string error, value;
  if (!Reg_GetKeyValue(SettingsIni(), "", section, defaultValue, error, value, key))
    return defaultValue;
  return value;
}

std::string ReadSettingsFile(const std::string& section, const std::string& key,
                             const std::string& defaultValue) {
  if (section.empty() || key.empty()) return defaultValue;
  RegIni settings(RegIni::Mode::kIni, GetSettingsFileName());
  std::string error, value;
  if (!Reg_GetKeyValue(settings, "", section, defaultValue, error, value, key)) return defaultValue;
  return value;
}

void WriteSetting(const std::string& section, const std::string& key, const std::string& value) {
  if (section.empty() || key.empty()) return;
  Reg_WriteKeyValue(SettingsIni(), "", section, value, key);
}

}  // namespace vistrelon
