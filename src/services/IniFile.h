// An INI-format text file held in memory: bracketed section lines and lines of key, "=" and
// value. Reads take the first matching section and, inside it, the first matching key; names
// compare without regard to case. Writes replace a key in place, add a new key at the end of its
// section and a new section at the end of the file, and keep every other line as it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vistrelon {

class IniFile {
 public:
  // Splits the text at CR, LF or CR LF. The first line ending found is kept for writing.
  void Parse(std::string_view text);
  std::string Serialize() const;

  // A missing file reads as an empty one; any other read failure throws std::runtime_error.
  void Load(const std::string& fileName);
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

// Writes one entry into an INI file, creating file and section as needed. False on failure.
bool WriteIniString(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& value);

// Upper case of the ASCII letters only.
std::string AsciiUpper(std::string_view text);

}  // namespace vistrelon
