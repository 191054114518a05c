/*
 * Keeps one process-wide translation state behind a recursive mutex: a case-insensitively sorted
 * English table, and the lines of one translation file with an index by name. LanguageInitialize
 * fills the English table through AddDefaultText. A later load keeps only the lines whose key is
 * in that table, so it must run first. Translate takes the cached current language, looks up
 * "key\code" among the loaded lines, and falls back to "key\EN" in the English table. Texts are
 * stored escaped and unescaped on the way out.
 */
#include "services/Language.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "services/AppPaths.h"
#include "services/BusyCursor.h"
#include "services/ErrorLog.h"
#include "services/IniFile.h"
#include "services/ProgramFiles.h"
#include "services/TextEncoding.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Pairs a language code with its display name; the table's order by code is the order
// ListLanguages hands out.
struct LanguageName {
  const char* code;
  const char* name;
};
// Sorted by code.
constexpr LanguageName kLanguageNames[] = {{"EN", "English"},
                                           {"FR",
                                            "Fran\xC3\xA7"
                                            "ais"},
                                           {"IT", "Italiano"},
                                           {"SP", "Espa\xC3\xB1ol"}};

// Orders lines by the whole text, ASCII letters compared without case.
struct CaseInsensitiveLess {
  // Letters are folded to upper case before comparing, so "ab=x" and "AB=x" tie, and '_' and '\\'
  // sort after every letter.
  bool operator()(const std::string& a, const std::string& b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
      if (x != y) return x < y;
    }
    // Over the common length a shorter string sorts first, so "AB" comes before "AB=". Equal
    // lengths with no difference are neither less, so the set treats them as one element and drops
    // the second.
    return a.size() < b.size();
  }
};

// Every member is read and changed only under the mutex.
struct State {
  // Recursive because LanguageInitialize holds it while each AddDefaultText it calls locks it
  // again.
  std::recursive_mutex mutex;
  // name=escaped text, sorted; a line equal to another ignoring case is not added.
  std::set<std::string, CaseInsensitiveLess> defaultTexts;
  // The translation file's surviving lines in file order, and the first of each name.
  std::vector<std::string> loadedTexts;
  // Built with emplace, so a later line with the same upper-case name keeps the index of the
  // first.
  std::unordered_map<std::string, std::size_t> loadedIndex;  // upper-case name -> line
  // Empty until the first GetCurrentLanguage or SetCurrentLanguage, and again after
  // LanguageFinalize.
  std::string currentLanguage;
};

// A function-local static, constructed on first use.
State& S() {
  static State state;
  return state;
}

// An exact, case-sensitive match, so callers upper-case the code first.
bool IsLanguageCode(const std::string& code) {
  for (const auto& l : kLanguageNames)
    if (code == l.code) return true;
  return false;
}

// The first line of the sorted table named `name`; lines of one name are adjacent.
bool FindDefault(const std::string& name, std::string& text) {
  // Every line that starts with "NAME=" sorts at or after the prefix, and those lines form one
  // run. lower_bound therefore lands on the first of them if there is one. For example, "A\EN"
  // finds "A\EN=x" ahead of "AB\EN=y".
  const std::string prefix = name + "=";
  auto& table = S().defaultTexts;
  const auto it = table.lower_bound(prefix);
  // The size test keeps substr from comparing a line shorter than the prefix.
  if (it == table.end() || it->size() < prefix.size() ||
      !SameText(it->substr(0, prefix.size()), prefix))
    return false;
  text = it->substr(prefix.size());
  return true;
}

// The name is upper-cased to match the index keys; the returned text is still escaped.
bool FindLoaded(const std::string& name, std::string& text) {
  const auto it = S().loadedIndex.find(AsciiUpper(name));
  if (it == S().loadedIndex.end()) return false;
  const std::string& line = S().loadedTexts[it->second];
  // Indexed lines always have a non-empty name, so they hold an '='; the text is everything after
  // the first one.
  text = line.substr(line.find('=') + 1);
  return true;
}

// Empty both for a line without '=' and for a line that starts with it.
std::string NameOfLine(const std::string& line) {
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

// Scans left to right and replaces without overlap; replaced text is not scanned again. For
// example, "aaa" with "aa"→"b" gives "ba". An empty pattern would match without advancing forever,
// so it changes nothing.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to,
                bool ignoreCase) {
  if (from.empty()) return;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + from.size() <= text.size() && (ignoreCase ? SameText(text.substr(i, from.size()), from)
                                                      : text.compare(i, from.size(), from) == 0)) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  text = std::move(out);
}

}  // namespace

// For example, "fr  Fran…" keeps "FR". " fr" keeps " F", which trims to "F", which is no code, so
// the result is "EN".
std::string NormalizeLanguageCode(const std::string& text) {
  std::string code = AsciiUpper(text.substr(0, std::min<std::size_t>(2, text.size())));
  const auto first = code.find_first_not_of(' ');
  code = first == std::string::npos ? std::string() : code.substr(first);
  while (!code.empty() && code.back() == ' ') code.pop_back();
  return IsLanguageCode(code) ? code : "EN";
}

namespace {
// "~" + the program's base name: the profile section of the language choice, and the start of
// the translation file's name. Built by appending: GCC 12 warns falsely (-Wrestrict) about a
// literal put in front of a temporary.
std::string TildeProgramName() {
  std::string name = "~";
  name += kProgramBaseName;
  return name;
}
}  // namespace

std::string GetLanguageProfileFileName() {
  // UserConfigFolder ends with '/', so the name is joined directly.
  return UserConfigFolder() + "profile.ini";
}

// Only the first call reads the profile; Normalize never returns an empty code, so later calls
// return the cache.
std::string GetCurrentLanguage() {
  std::lock_guard lock(S().mutex);
  if (!S().currentLanguage.empty() && IsLanguageCode(S().currentLanguage))
    return S().currentLanguage;
  // The fallback when the profile cannot be loaded or has no LANG_CURRENT in the "~vistrelon"
  // section.
  std::string stored = "EN";
  try {
    IniFile profile;
    profile.Load(GetLanguageProfileFileName());
    stored = profile.ReadString(TildeProgramName(), "LANG_CURRENT", "EN");
  } catch (const FileTooLargeError& e) {
    WriteErrorLog(std::string("The language choice was not read, English applies: ") + e.what());
  } catch (...) {
    // An unreadable profile is a profile without a choice: English.
  }
  S().currentLanguage = NormalizeLanguageCode(stored);
  return S().currentLanguage;
}

// The new code takes effect before any storing. Storing happens outside the lock. When the config
// folder cannot be created, nothing is written and nothing is reported.
void SetCurrentLanguage(const std::string& text, bool store) {
  const std::string code = NormalizeLanguageCode(text);
  {
    std::lock_guard lock(S().mutex);
    S().currentLanguage = code;
  }
  if (!store) return;
  std::string error;
  if (DirectoryCreate(UserConfigFolder(), error))
    WriteIniString(GetLanguageProfileFileName(), TildeProgramName(), "LANG_CURRENT", code);
}

void ListLanguages(std::vector<std::string>& list) {
  // Cleared first, so the list holds only the table's lines.
  list.clear();
  for (const auto& l : kLanguageNames) list.push_back(std::string(l.code) + "  " + l.name);
}

std::string GetLanguageFileName() {
  // Computed once, with thread-safe static initialisation. A file that appears later does not
  // change the result, and the home path is used even when no file exists there.
  static const std::string name = [] {
    const std::string file = TildeProgramName() + ".LNG";
    const std::string found = FindProgramFile(file);
    return found.empty() ? ApplicationHome() + file : found;
  }();
  return name;
}

std::string EscapeLanguageText(const std::string& text) {
  // Every kind of line break (CR, LF, LF CR, CR LF) becomes CR LF first.
  std::string t;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      const char other = c == '\r' ? '\n' : '\r';
      if (i + 1 < text.size() && text[i + 1] == other) ++i;
      t += "\r\n";
    } else {
      t += c;
    }
  }
  // Double breaks are done first so they share one space: "a\r\n\r\nb" becomes "a \n \n b".
  ReplaceAll(t, "\r\n\r\n", " \\n \\n ", false);
  ReplaceAll(t, "\r\n", " \\n ", false);
  ReplaceAll(t, "\t", " \\t ", false);
  return t;
}

std::string UnescapeLanguageText(const std::string& text) {
  std::string t = text;
  // The double form must go first: " \n " would consume its shared middle space and leave "\n "
  // behind. Matching ignores case, so " \N " also counts.
  ReplaceAll(t, " \\n \\n ", "\r\n\r\n", true);
  ReplaceAll(t, " \\n ", "\r\n", true);
  ReplaceAll(t, " \\t ", "\t", true);
  return t;
}

// The key is trimmed, upper-cased and given "\EN"; the text is trimmed and escaped. An empty key
// or text registers nothing. A line that differs from an existing one only in case is dropped. A
// second text for the same key is kept beside it, and FindDefault returns whichever sorts first.
void AddDefaultText(const std::string& key, const std::string& text) {
  const std::string name = AsciiUpper(Trim(key)) + "\\EN";
  const std::string escaped = EscapeLanguageText(Trim(text));
  if (Trim(key).empty() || escaped.empty()) return;
  std::lock_guard lock(S().mutex);
  S().defaultTexts.insert(name + "=" + escaped);
}

// Clears the previous load first, so empty bytes leave no translations and English applies.
void LoadLanguageText(std::string_view bytes) {
  std::lock_guard lock(S().mutex);
  auto& lines = S().loadedTexts;
  auto& index = S().loadedIndex;
  lines.clear();
  index.clear();
  try {
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = start;
      while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
      lines.push_back(Cp1252ToUtf8(bytes.substr(start, end - start)));
      if (end >= bytes.size()) break;
      start = end + 1;
      if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
    }
    // Keep only the lines whose key has an English text.
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    for (auto& line : lines) {
      const std::string name = NameOfLine(line);
      // The last three characters of the name are taken as the language suffix, whatever they are.
      // For example, "Close\FR=x" is kept only when "CLOSE\EN" has an English text.
      if (name.size() < 3) continue;
      std::string ignored;
      if (!FindDefault(AsciiUpper(name.substr(0, name.size() - 3)) + "\\EN", ignored)) continue;
      kept.push_back(std::move(line));
    }
    lines = std::move(kept);
    // Names that repeat stay in the lines, and so in LoadedTextCount, but only the first of each
    // name is reachable.
    for (std::size_t i = 0; i < lines.size(); ++i)
      index.emplace(AsciiUpper(NameOfLine(lines[i])), i);
  } catch (...) {
    // Whatever was loaded so far stays.
    index.clear();
    // After a failure the index is rebuilt from every line that still has a name, with no
    // filtering.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string name = NameOfLine(lines[i]);
      if (!name.empty()) index.emplace(AsciiUpper(name), i);
    }
  }
}

void LoadLanguageFile(const std::string& fileName) {
  // Shows the busy cursor until the function returns.
  BusyCursor busy;
  std::string name = Trim(fileName);
  try {
    // Made absolute and normalised, so "a/../b.LNG" is read as <cwd>/b.LNG.
    if (!name.empty()) name = std::filesystem::absolute(name).lexically_normal().string();
  } catch (...) {
    // A name that cannot be made absolute is used as given.
  }
  if (name.empty()) name = GetLanguageFileName();
  std::string bytes;
  try {
    std::error_code ec;
    // Only a regular file is read, and at most kMaxSettingsFileBytes of it. A missing file or a
    // failed read leaves the bytes empty, so the load clears the translations.
    if (std::filesystem::is_regular_file(name, ec))
      bytes = ReadWholeFile(name, kMaxSettingsFileBytes);
  } catch (const FileTooLargeError& e) {
    WriteErrorLog(std::string("The translations were not read, English applies: ") + e.what());
  } catch (...) {
    // Any other failure ends the load quietly: whatever was read stays.
  }
  LoadLanguageText(bytes);
}

std::string FillIn(std::string text, const std::string& value) {
  // Only the first "%s" is filled: FillIn("%s of %s", "3") gives "3 of %s".
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::string Translate(const std::string& key) {
  // Read before taking the lock; GetCurrentLanguage locks on its own.
  const std::string language = GetCurrentLanguage();
  if (key.empty()) return "LNGERR";
  std::lock_guard lock(S().mutex);
  std::string text;
  if (language != "EN") FindLoaded(key + "\\" + language, text);
  // "***" in a translation marks an untranslated text: with language FR, "CLOSE\FR=***" falls back
  // to "CLOSE\EN".
  if (language == "EN" || text.empty() || text == "***") {
    text.clear();
    FindDefault(AsciiUpper(key) + "\\EN", text);
    // Only the first 15 characters of the key go into the message.
    if (text.empty()) return "<LNGERR: " + key.substr(0, 15) + ">";
  }
  return UnescapeLanguageText(text);
}

// "~" is dropped and underscores become spaces. The first letter of a word goes up and the rest go
// down. Any non-letter other than a space ends the word start, so "X_2ND" gives "X 2nd".
std::string WordsOfKey(const std::string& key) {
  std::string text = key;
  if (!text.empty() && text[0] == '~') text.erase(0, 1);
  bool wordStart = true;
  for (auto& c : text) {
    if (c == '_') {
      c = ' ';
      wordStart = true;
      continue;
    }
    if (c >= 'a' && c <= 'z' && wordStart)
      c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z' && !wordStart)
      c = static_cast<char>(c + 32);
    wordStart = c == ' ';
  }
  return text;
}

void LanguageInitialize() {
  std::lock_guard lock(S().mutex);
  S().defaultTexts.clear();
  // Framework entries are registered before application entries; an entry without a text gets the
  // words of its key.
  for (const auto* table : {&FrameworkTextTable(), &ApplicationTextTable()})
    for (const auto& e : *table) AddDefaultText(e.key, e.text ? e.text : WordsOfKey(e.key));
}

// Also clears the current language, so the next GetCurrentLanguage reads the profile again.
void LanguageFinalize() {
  std::lock_guard lock(S().mutex);
  S().defaultTexts.clear();
  S().loadedTexts.clear();
  S().loadedIndex.clear();
  S().currentLanguage.clear();
}

std::size_t DefaultTextCount() {
  std::lock_guard lock(S().mutex);
  return S().defaultTexts.size();
}

std::size_t LoadedTextCount() {
  std::lock_guard lock(S().mutex);
  return S().loadedTexts.size();
}

}  // namespace vistrelon
