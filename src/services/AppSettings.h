// The settings file by section and key, for the many places that read or write one value and
// need neither the accessor's re-binding nor its failure text.
#pragma once

#include <string>

#include "services/SettingsTable.h"

namespace vistrelon {

// The value stored under the key, or defaultValue when it is missing or empty. A section must
// be named: an empty one reads defaultValue (the accessor would otherwise fall back to whatever
// section it used last). A file that cannot be read counts as one without the key.
std::string ReadSetting(const std::string& section, const std::string& key,
                        const std::string& defaultValue = std::string());

// The same read from the settings file itself, through an accessor of its own: for values read
// while the shared accessor may be bound to another file (a camera model update) and for the
// command-line tool.
std::string ReadSettingsFile(const std::string& section, const std::string& key,
                             const std::string& defaultValue = std::string());

// Writes the value; an empty section or key writes nothing and a failure is ignored, as for
// every window's own settings.
void WriteSetting(const std::string& section, const std::string& key, const std::string& value);

// The same for a key of the settings table, with its default. A key of a window's own section
// (one whose section is nullptr) names that section: it reads its default (and writes nothing)
// without one.
std::string ReadSetting(const SettingKey& key);
std::string ReadSetting(const std::string& windowSection, const SettingKey& key);
std::string ReadSettingsFile(const SettingKey& key);
void WriteSetting(const SettingKey& key, const std::string& value);
void WriteSetting(const std::string& windowSection, const SettingKey& key,
                  const std::string& value);

}  // namespace vistrelon
