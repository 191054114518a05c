// The key/value accessor of the settings store: a primary (an INI file, or a root of the
// registry-like stores) and a current sub key (the section, or the key path under the root),
// both kept between calls. The Reg_ operations re-bind them and read, write or list.
#pragma once

#include <string>
#include <vector>

#include "services/IniFile.h"

namespace vistrelon {

// The machine-wide store behind the root "MACHINE": one INI file whose sections are key paths.
inline constexpr const char* kMachineStoreFile = "/etc/vistrelon/install.ini";

class RegIni {
 public:
  enum class Mode { kIni, kRegistry };

  // In INI mode the primary is the file name; in registry mode it names a root: "MACHINE" is
  // the machine store file, any other root a per-user store in the user's config folder.
  RegIni(Mode mode, std::string primary, std::string machineStoreFile = kMachineStoreFile);

  Mode GetMode() const { return mode_; }
  const std::string& Primary() const { return primary_; }
  void SetPrimary(const std::string& primary) { primary_ = primary; }
  const std::string& CurSubKey() const { return subKey_; }
  void SetCurSubKey(const std::string& subKey) { subKey_ = subKey; }

  // Missing or empty value: the default. Throws on a read failure.
  std::string ReadString(const std::string& valueName, const std::string& defaultValue);
  // Throws on failure; the store's file is created when missing.
  void WriteString(const std::string& valueName, const std::string& value);
  // INI mode: the section names (empty sub key) or the key names of the section. Registry
  // mode: the key names one level below the sub key.
  std::vector<std::string> GetSubKeys();
  // "key=value" lines of the current section (key path), in file order.
  std::vector<std::string> GetValues();

  // The file this accessor reads and writes now.
  std::string StoreFileName() const;

 private:
  std::string Section() const;
  const IniFile& Loaded();

  Mode mode_;
  std::string primary_;
  std::string subKey_;
  std::string machineStoreFile_;
  // The last file read, reused while the file on disk has not changed.
  IniFile cache_;
  std::string cacheFile_;
  std::string cacheStamp_;
};

// Reads a value. An empty primary or sub key leaves the accessor's previous one in force.
// On failure: false, "Reg_GetKeyValue exception: " + message, and an empty value.
bool Reg_GetKeyValue(RegIni& accessor, const std::string& primary, const std::string& subKey,
                     const std::string& defaultValue, std::string& errorText, std::string& value,
                     const std::string& valueName);

// Writes a value with the same re-binding rules. "Reg_WriteKeyValue exception: " + message.
bool Reg_WriteKeyValue(RegIni& accessor, const std::string& primary, const std::string& subKey,
                       std::string& errorText, const std::string& value,
                       const std::string& valueName);
// The form every window uses: failures are discarded.
void Reg_WriteKeyValue(RegIni& accessor, const std::string& primary, const std::string& subKey,
                       const std::string& value, const std::string& valueName);

// Re-binds the primary when not empty, always sets the sub key, clears and fills the list.
bool Reg_GetSubKeys(RegIni& accessor, const std::string& primary, const std::string& subKey,
                    std::string& errorText, std::vector<std::string>& list);

// Re-binds primary and sub key when not empty; clears and fills the list with "key=value" lines.
bool Reg_GetValues(RegIni& accessor, const std::string& primary, const std::string& subKey,
                   std::string& errorText, std::vector<std::string>& list);

}  // namespace vistrelon
