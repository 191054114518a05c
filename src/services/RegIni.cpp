/*
 * RegIni maps key paths onto INI files. In kIni mode the primary is the file and the sub key is
 * the section. In registry mode "MACHINE" selects the machine store and anything else the user's
 * registry.ini, and the sub key path is the section. Reads go through a parsed copy of the file,
 * refreshed when the file's stat stamp changes. Writes load, change and save the file, then drop
 * that copy. The Reg_ functions rebind the accessor and turn any exception into false with
 * prefixed error text.
 */
#include "services/RegIni.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <set>
#include <stdexcept>

#include "services/ErrorLog.h"
#include "services/ProgramFiles.h"
#include "services/Utilities.h"

namespace vistrelon {

RegIni::RegIni(Mode mode, std::string primary, std::string machineStoreFile)
    : mode_(mode), primary_(std::move(primary)), machineStoreFile_(std::move(machineStoreFile)) {}

std::string RegIni::StoreFileName() const {
  if (mode_ == Mode::kIni) return primary_;
  // Compared ignoring case and surrounding spaces.
  if (SameText(Trim(primary_), "MACHINE")) return machineStoreFile_;
  return UserConfigFolder() + "registry.ini";
}

std::string RegIni::Section() const {
  if (mode_ == Mode::kIni) return subKey_;
  // Key paths name the same key with or without their trailing backslash.
  std::string path = Trim(subKey_);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// Missing files give an empty stamp, which forces a reload on every call, so a newly created file
// is seen. Other stat errors throw. The returned reference is valid until the next Loaded or
// WriteString on this object.
const IniFile& RegIni::Loaded() {
  const std::string file = StoreFileName();
  if (Trim(file).empty()) throw std::runtime_error("no INI file name");
  struct stat st {};
  std::string stamp;
  if (::stat(file.c_str(), &st) == 0)
    stamp = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
            std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
            std::to_string(st.st_ctim.tv_nsec);
  else if (errno != ENOENT && errno != ENOTDIR)
    throw std::runtime_error("cannot read " + file + ": " + SystemErrorText(errno));
  if (file != cacheFile_ || stamp != cacheStamp_ || stamp.empty()) {
    IniFile fresh;
    try {
      // Load errors other than FileTooLargeError propagate and leave the previous copy in place.
      fresh.Load(file);
    } catch (const FileTooLargeError& e) {
      // Read as empty, so every value is its default; said once per file and size.
      static std::mutex mutex;
      // Shared by every RegIni object, so a too-large file is logged once per file and stamp.
      static std::set<std::string> reported;
      std::lock_guard lock(mutex);
      if (reported.insert(file + "|" + stamp).second)
        WriteErrorLog(std::string("The settings were not read, the defaults apply: ") + e.what());
    }
    cache_ = std::move(fresh);
    cacheFile_ = file;
    cacheStamp_ = stamp;
  }
  return cache_;
}

std::string RegIni::ReadString(const std::string& valueName, const std::string& defaultValue) {
  return Loaded().ReadString(Section(), valueName, defaultValue);
}

// Loads the file anew rather than using the cached copy. A too-large file makes this throw, so it
// is never overwritten.
void RegIni::WriteString(const std::string& valueName, const std::string& value) {
  const std::string file = StoreFileName();
  IniFile ini;
  ini.Load(file);
  ini.WriteString(Section(), valueName, value);
  {
    // The stores live in folders that may not exist yet (a new application home, /etc/vistrelon).
    std::string error;
    const auto slash = file.find_last_of('/');
    if (slash != std::string::npos && !DirectoryCreate(file.substr(0, slash), error))
      throw std::runtime_error(error);
  }
  ini.Save(file);
  // Clearing the file name forces the next read to reload, even if the stamp looks unchanged.
  cacheFile_.clear();
}

std::vector<std::string> RegIni::GetSubKeys() {
  const IniFile& ini = Loaded();
  if (mode_ == Mode::kIni) {
    // In kIni mode a non-empty sub key lists the value names of that section.
    if (Trim(subKey_).empty()) return ini.SectionNames();
    std::vector<std::string> keys;
    for (const auto& [key, value] : ini.SectionValues(subKey_)) keys.push_back(key);
    return keys;
  }
  // Registry mode: the next path element of every section below the sub key.
  const std::string base = Section();
  // An empty base means every section name is taken from its first path element.
  const std::string prefix = base.empty() ? std::string() : base + "\\";
  std::vector<std::string> keys;
  std::set<std::string> seen;
  for (const auto& name : ini.SectionNames()) {
    // A section equal to the prefix itself is skipped, as is an empty name when the prefix is
    // empty.
    if (name.size() <= prefix.size() || !SameText(name.substr(0, prefix.size()), prefix)) continue;
    std::string rest = name.substr(prefix.size());
    rest = rest.substr(0, rest.find('\\'));
    // Duplicates are found ignoring case and the first spelling is kept. For example, with sub key
    // "A", the sections "A\B\C", "a\b\D" and "A\X" give "B" and "X".
    if (!rest.empty() && seen.insert(AsciiUpper(rest)).second) keys.push_back(rest);
  }
  return keys;
}

std::vector<std::string> RegIni::GetValues() {
  std::vector<std::string> lines;
  // Each value of the current section as "name=value", in the order SectionValues gives.
  for (const auto& [key, value] : Loaded().SectionValues(Section()))
    lines.push_back(key + "=" + value);
  return lines;
}

namespace {
// An empty argument keeps the accessor's previous primary or sub key.
void Rebind(RegIni& accessor, const std::string& primary, const std::string& subKey) {
  if (!primary.empty()) accessor.SetPrimary(primary);
  if (!subKey.empty()) accessor.SetCurSubKey(subKey);
}

// Gives what() for a std::exception and a fixed text for anything else.
std::string MessageOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown failure";
  }
}
}  // namespace

// The default applies only when the file is read and the value is missing; on failure the value is
// empty.
bool Reg_GetKeyValue(RegIni& accessor, const std::string& primary, const std::string& subKey,
                     const std::string& defaultValue, std::string& errorText, std::string& value,
                     const std::string& valueName) {
  errorText.clear();
  value.clear();
  try {
    Rebind(accessor, primary, subKey);
    value = accessor.ReadString(valueName, defaultValue);
    return true;
  } catch (...) {
    value.clear();
    errorText = "Reg_GetKeyValue exception: " + MessageOf(std::current_exception());
    return false;
  }
}

bool Reg_WriteKeyValue(RegIni& accessor, const std::string& primary, const std::string& subKey,
                       std::string& errorText, const std::string& value,
                       const std::string& valueName) {
  errorText.clear();
  try {
    Rebind(accessor, primary, subKey);
    accessor.WriteString(valueName, value);
    return true;
  } catch (...) {
    errorText = "Reg_WriteKeyValue exception: " + MessageOf(std::current_exception());
    return false;
  }
}

// Drops the error text, so a failed write goes unnoticed.
void Reg_WriteKeyValue(RegIni& accessor, const std::string& primary, const std::string& subKey,
                       const std::string& value, const std::string& valueName) {
  std::string ignored;
  Reg_WriteKeyValue(accessor, primary, subKey, ignored, value, valueName);
}

bool Reg_GetSubKeys(RegIni& accessor, const std::string& primary, const std::string& subKey,
                    std::string& errorText, std::vector<std::string>& list) {
  errorText.clear();
  list.clear();
  try {
    if (!primary.empty()) accessor.SetPrimary(primary);
    // Set even when empty, unlike Rebind, so an empty sub key lists the top level.
    accessor.SetCurSubKey(subKey);
    list = accessor.GetSubKeys();
    return true;
  } catch (...) {
    errorText = "Reg_GetSubKeys exception: " + MessageOf(std::current_exception());
    return false;
  }
}

bool Reg_GetValues(RegIni& accessor, const std::string& primary, const std::string& subKey,
                   std::string& errorText, std::vector<std::string>& list) {
  errorText.clear();
  list.clear();
  try {
    Rebind(accessor, primary, subKey);
    list = accessor.GetValues();
    return true;
  } catch (...) {
    errorText = "Reg_GetValues exception: " + MessageOf(std::current_exception());
    return false;
  }
}

}  // namespace vistrelon
