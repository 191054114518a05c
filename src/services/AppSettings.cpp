/*
 * Wraps Reg_GetKeyValue and Reg_WriteKeyValue for one-value reads and writes. Most calls go
 * through the shared SettingsIni accessor, while ReadSettingsFile builds a fresh ini accessor on
 * the settings file. The SettingKey overloads take the section from the key, or from the window's
 * section, before delegating.
 */
#include "services/AppSettings.h"

#include "services/RegIni.h"
#include "services/SettingsStore.h"

namespace vistrelon {

std::string ReadSetting(const std::string& section, const std::string& key,
                        const std::string& defaultValue) {
  // Empty names return the default before the accessor is touched.
  if (section.empty() || key.empty()) return defaultValue;
  std::string error, value;
  // The failure text is dropped; a failed read gives the default.
  if (!Reg_GetKeyValue(SettingsIni(), "", section, defaultValue, error, value, key))
    return defaultValue;
  return value;
}

std::string ReadSettingsFile(const std::string& section, const std::string& key,
                             const std::string& defaultValue) {
  if (section.empty() || key.empty()) return defaultValue;
  // A fresh accessor per call, so the shared accessor's binding plays no part.
  RegIni settings(RegIni::Mode::kIni, GetSettingsFileName());
  std::string error, value;
  if (!Reg_GetKeyValue(settings, "", section, defaultValue, error, value, key)) return defaultValue;
  return value;
}

void WriteSetting(const std::string& section, const std::string& key, const std::string& value) {
  if (section.empty() || key.empty()) return;
  // The write's result is not checked.
  Reg_WriteKeyValue(SettingsIni(), "", section, value, key);
}

namespace {
std::string Section(const SettingKey& key) {
  // A nullptr section becomes empty, which the string overloads turn into a default read or no
  // write.
  return key.section ? key.section : std::string();
}
}  // namespace

std::string ReadSetting(const SettingKey& key) {
  return ReadSetting(Section(key), key.name, key.defaultValue);
}

std::string ReadSetting(const std::string& windowSection, const SettingKey& key) {
  // The key's own section wins over windowSection.
  return ReadSetting(key.section ? key.section : windowSection, key.name, key.defaultValue);
}

std::string ReadSettingsFile(const SettingKey& key) {
  return ReadSettingsFile(Section(key), key.name, key.defaultValue);
}

void WriteSetting(const SettingKey& key, const std::string& value) {
  WriteSetting(Section(key), key.name, value);
}

void WriteSetting(const std::string& windowSection, const SettingKey& key,
                  const std::string& value) {
  WriteSetting(key.section ? key.section : windowSection, key.name, value);
}

}  // namespace vistrelon
