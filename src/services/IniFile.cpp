/*
 * Keeps an INI file as a list of classified lines (section header, entry, or other) plus a map
 * from upper-cased section name to its first header line. Parse and Load fill the list, and Find,
 * ReadString, SectionNames and SectionValues read it through that map. WriteString edits the list
 * and then rebuilds the map whenever lines have shifted. Serialize writes every line's original
 * text back with the first line ending the file had, and Save puts that text in place through a
 * temporary file and a rename. WriteIniString chains load, write and save for a single entry.
 */
#include "services/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "services/Utilities.h"

namespace vistrelon {

namespace {
std::string TrimView(std::string_view s) {
  return Trim(std::string(s));
}

[[noreturn]] void ThrowErrno(const std::string& what, const std::string& fileName, int error) {
  throw std::runtime_error(what + " " + fileName + ": " + SystemErrorText(error));
}
}  // namespace

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  // Only a-z change, so the bytes of multi-byte UTF-8 characters stay as they are.
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

IniFile::Line IniFile::Classify(std::string text) {
  Line line;
  line.text = std::move(text);
  const std::string t = Trim(line.text);
  // Blank lines and lines starting with ";" stay kOther and are written back as they were.
  if (t.empty() || t[0] == ';') return line;
  if (t[0] == '[') {
    const auto close = t.find(']');
    // A "[" without a closing "]" stays kOther, so it does not end the section before it.
    if (close != std::string::npos) {
      line.kind = Kind::kSection;
      line.name = Trim(t.substr(1, close - 1));
    }
    return line;
  }
  const auto eq = t.find('=');
  if (eq == std::string::npos) return line;
  std::string key = Trim(t.substr(0, eq));
  // "=value" with no key is kept as an ordinary line, not an entry.
  if (key.empty()) return line;
  std::string value = Trim(t.substr(eq + 1));
  // Exactly one pair is removed: "\"\"a\"\"" becomes "\"a\"", while a lone "\"" stays as it is.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  line.kind = Kind::kEntry;
  line.name = std::move(key);
  line.value = std::move(value);
  return line;
}

void IniFile::Parse(std::string_view text) {
  lines_.clear();
  // Not `= "\n"`: GCC 12 warns falsely (-Wrestrict) about assigning that literal.
  eol_.assign(1, '\n');
  bool eolKnown = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines_.push_back(Classify(std::string(text.substr(start, end - start))));
    // A final line ending adds no empty line, so "a\n" parses to one line and Serialize gives
    // "a\n" again; text without a final break gets one when written.
    if (end >= text.size()) break;
    std::size_t next = end + 1;
    // CR LF is one break; CR alone or LF alone is one break each, so "a\r\rb" holds an empty
    // middle line.
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    // Only the first break found sets eol_, which Serialize uses after every line, so mixed
    // endings become uniform when written.
    if (!eolKnown) {
      eol_ = std::string(text.substr(end, next - end));
      eolKnown = true;
    }
    start = next;
  }
  Reindex();
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const auto& line : lines_) {
    out += line.text;
    out += eol_;
  }
  return out;
}

void IniFile::Reindex() {
  sectionIndex_.clear();
  // emplace leaves an existing key unchanged, so a repeated section name maps to its first header.
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::kSection) sectionIndex_.emplace(AsciiUpper(lines_[i].name), i);
}

std::size_t IniFile::FindSection(std::string_view section) const {
  const auto it = sectionIndex_.find(AsciiUpper(TrimView(section)));
  return it == sectionIndex_.end() ? std::string::npos : it->second;
}

bool IniFile::Find(std::string_view section, std::string_view key, std::string& value) const {
  const std::size_t header = FindSection(section);
  if (header == std::string::npos) return false;
  const std::string wanted = TrimView(key);
  // The search stops at the next header, so only the first section of that name is searched.
  for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::kSection; ++i) {
    if (lines_[i].kind == Kind::kEntry && SameText(lines_[i].name, wanted)) {
      value = lines_[i].value;
      return true;
    }
  }
  return false;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const {
  std::string value;
  // An entry written as "key=" reads as the default, just like a missing key.
  if (!Find(section, key, value) || value.empty()) return defaultValue;
  return value;
}

void IniFile::WriteString(std::string_view sectionIn, std::string_view keyIn,
                          std::string_view value) {
  const std::string section = TrimView(sectionIn);
  const std::string key = TrimView(keyIn);
  const auto hasBreak = [](std::string_view s) { return s.find_first_of("\r\n") != s.npos; };
  // The header comment lists the rules these checks enforce.
  if (section.empty() || hasBreak(section) || section.find(']') != std::string::npos)
    throw std::invalid_argument("invalid INI section name \"" + section + "\"");
  if (key.empty() || hasBreak(key) || key.find('=') != std::string::npos || key[0] == ';' ||
      key[0] == '[')
    throw std::invalid_argument("invalid INI key name \"" + key + "\"");
  if (hasBreak(value)) throw std::invalid_argument("INI value with a line break");

  const std::string entry = key + "=" + std::string(value);
  const std::size_t header = FindSection(section);
  // A new section goes at the end of the file, and the map is rebuilt to include it.
  if (header == std::string::npos) {
    lines_.push_back(Classify("[" + section + "]"));
    lines_.push_back(Classify(entry));
    Reindex();
    return;
  }
  std::size_t lastContent = header;
  std::size_t i = header + 1;
  for (; i < lines_.size() && lines_[i].kind != Kind::kSection; ++i) {
    if (lines_[i].kind == Kind::kEntry && SameText(lines_[i].name, key)) {
      // Keep the key as the file spells it.
      lines_[i] = Classify(lines_[i].name + "=" + std::string(value));
      return;
    }
    // lastContent tracks the last non-blank line of the section.
    if (!Trim(lines_[i].text).empty()) lastContent = i;
  }
  // The new entry goes after that line, so blank lines separating sections stay before the next
  // header. Example: "[A]", "k=1", "", "[B]" puts the entry at index 2.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), Classify(entry));
  // The insertion moved every later header down by one, so the map is rebuilt.
  Reindex();
}

std::vector<std::string> IniFile::SectionNames() const {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::kSection && FindSection(lines_[i].name) == i)
      names.push_back(lines_[i].name);
  return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::SectionValues(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> values;
  const std::size_t header = FindSection(section);
  if (header == std::string::npos) return values;
  for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::kSection; ++i)
    if (lines_[i].kind == Kind::kEntry) values.emplace_back(lines_[i].name, lines_[i].value);
  return values;
}

std::string ReadWholeFile(const std::string& fileName, std::uintmax_t maxBytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(fileName, ec);
  // Checked before the error code, so a missing file reads as empty instead of failing.
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (ec) throw std::runtime_error("cannot read " + fileName + ": " + ec.message());
  // A directory or any other file that is not regular fails, reported as EISDIR.
  if (status.type() != std::filesystem::file_type::regular)
    ThrowErrno("cannot read", fileName, EISDIR);
  const auto tooLarge = [&](std::uintmax_t size) {
    return FileTooLargeError("the file " + fileName + " holds " + std::to_string(size) +
                             " bytes, more than the " + std::to_string(maxBytes) +
                             " bytes such a file may hold");
  };
  const std::uintmax_t size = std::filesystem::file_size(fileName, ec);
  // When the size cannot be read, this check is skipped and only the limit inside the read loop
  // applies.
  if (!ec && maxBytes > 0 && size > maxBytes) throw tooLarge(size);
  std::ifstream in(fileName, std::ios::binary);
  if (!in) ThrowErrno("cannot read", fileName, errno ? errno : EIO);
  std::string bytes;
  char block[65536];
  // Bounded also while reading: the file may grow after its size was looked at.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
    if (maxBytes > 0 && bytes.size() > maxBytes) throw tooLarge(bytes.size());
  }
  if (in.bad()) ThrowErrno("cannot read", fileName, EIO);
  return bytes;
}

void IniFile::Load(const std::string& fileName, std::uintmax_t maxBytes) {
  Parse(ReadWholeFile(fileName, maxBytes));
}

void IniFile::Save(const std::string& fileName) const {
  const std::string content = Serialize();
  std::string tmpl = fileName + ".tmp-XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) ThrowErrno("cannot write", fileName, errno);
  struct stat st {};
  // Only an existing target's permission bits are copied; otherwise the file keeps the owner-only
  // mode that mkstemp sets.
  if (::stat(fileName.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    // An interrupted write is retried, and a partial write continues from the bytes already
    // written.
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 is reported as EIO, since errno is not set for it.
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(tmpl.c_str());
      ThrowErrno("cannot write", fileName, error);
    }
    done += static_cast<std::size_t>(n);
  }
  const int syncResult = ::fsync(fd);
  // The fsync error is saved before close, which may change errno.
  const int syncError = errno;
  if (::close(fd) != 0 || syncResult != 0) {
    const int error = syncResult != 0 ? syncError : errno;
    ::unlink(tmpl.c_str());
    ThrowErrno("cannot write", fileName, error);
  }
  // The rename replaces the target in one step; on failure the temporary file is removed.
  if (::rename(tmpl.c_str(), fileName.c_str()) != 0) {
    const int error = errno;
    ::unlink(tmpl.c_str());
    ThrowErrno("cannot write", fileName, error);
  }
}

bool WriteIniString(const std::string& fileName, const std::string& section, const std::string& key,
                    const std::string& value, std::uintmax_t maxBytes) {
  try {
    IniFile ini;
    // A missing file loads as empty, so the file and section are created by Save.
    ini.Load(fileName, maxBytes);
    ini.WriteString(section, key, value);
    ini.Save(fileName);
    return true;
  } catch (...) {
    // The one-key writer only says whether the entry was written.
    return false;
  }
}

}  // namespace vistrelon
