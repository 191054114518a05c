// An INI-format text file held in memory: bracketed section lines and lines of key, "=" and
// value. Reads take the first matching section and, inside it, the first matching key; names
// compare without regard to case. Writes replace a key in place, add a new key at the end of its
// section and a new section at the end of the file, and keep every other line as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vistrelon {

// The largest settings, translation or camera model file the program reads: far above any real
// one, and small enough that a corrupt or hostile file cannot hold up the start or fill memory.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// A file above the size limit of its kind; the message names the file, its size and the limit.
class FileTooLargeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole content of a file of at most maxBytes bytes (0: no limit). A missing file is empty.
// Throws FileTooLargeError above the limit and std::runtime_error on any other failure.
std::string ReadWholeFile(const std::string& fileName, std::uintmax_t maxBytes);

class IniFile {
 public:
  // Splits the text at CR, LF or CR LF. The first line ending found is kept for writing.
  void Parse(std::string_view text);
  std::string Serialize() const;

  // A missing file reads as an empty one. A file above maxBytes (0: no limit) throws
  // FileTooLargeError; any other read failure throws std::runtime_error.
  void Load(const std::string& fileName, std::uintmax_t maxBytes = kMaxSettingsFileBytes);
  // Writes a temporary file beside the target and renames it over the target, so a reader sees
  // the old or the new file, never a part. A new file is made owner-read/write only; an existing
  // one keeps its permissions. Throws std::runtime_error on failure.
  void Save(const std::string& fileName) const;

  // The value of the key in the first section of that name; false when the section or key is
  // missing. The value is trimmed and loses one pair of surrounding double quotes.
  bool Find(std::string_view section, std::string_view key, std::string& value) const;
  // Missing or empty value: the default.
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& defaultValue) const;
  // Throws std::invalid_argument for a name or value that would change the file's structure
  // (a line break anywhere, "]" in a section name, "=" in a key, a key starting with ";" or "[").
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Section names in file order; a name repeated later (ignoring case) is listed once.
  std::vector<std::string> SectionNames() const;
  // Keys and values of the first section of that name, in file order.
  std::vector<std::pair<std::string, std::string>> SectionValues(std::string_view section) const;

  bool Empty() const { return lines_.empty(); }

 private:
  enum class Kind { kOther, kSection, kEntry };
  struct Line {
    std::string text;
    Kind kind = Kind::kOther;
    std::string name;   // section name or key, trimmed
    std::string value;  // entries only
  };
  static Line Classify(std::string text);
  void Reindex();
  // Index of the first header line of the section, or npos.
  std::size_t FindSection(std::string_view section) const;

  std::vector<Line> lines_;
  std::string eol_ = "\n";
  std::unordered_map<std::string, std::size_t> sectionIndex_;  // upper-case name -> line
};

// Writes one entry into an INI file, creating file and section as needed. False on failure,
// also for a file above maxBytes (0: no limit).
bool WriteIniString(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& value, std::uintmax_t maxBytes = kMaxSettingsFileBytes);

// Upper case of the ASCII letters only.
std::string AsciiUpper(std::string_view text);

}  // namespace vistrelon
