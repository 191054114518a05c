// libFuzzer target: the INI reader and writer. Whatever the bytes, reading must not fail, and a
// file written back must read as the same sections, keys and values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "services/IniFile.h"

using vistrelon::IniFile;

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  IniFile ini;
  ini.Parse(text);
  const auto sections = ini.SectionNames();
  for (const auto& section : sections) {
    const auto values = ini.SectionValues(section);
    for (const auto& [key, value] : values) {
      std::string found;
      // The first entry of a key is the one a read finds.
      if (ini.Find(section, key, found))
        (void)found;
      else
        std::abort();
    }
  }
  IniFile again;
  again.Parse(ini.Serialize());
  Check(again.SectionNames() == sections);
  for (const auto& section : sections)
    Check(again.SectionValues(section) == ini.SectionValues(section));

  // Writes with names and values taken from the input: either refused or read back as written.
  const std::string section = text.substr(0, std::min<std::size_t>(text.size(), 8));
  const std::string key = text.substr(std::min<std::size_t>(text.size(), 8), 8);
  const std::string value = text.substr(std::min<std::size_t>(text.size(), 16), 16);
  try {
    ini.WriteString(section, key, value);
    IniFile written;
    written.Parse(ini.Serialize());
    std::string readBack;
    Check(written.Find(section, key, readBack));
    IniFile expected;
    expected.Parse("[s]\nk=" + value + "\n");
    std::string normalised;
    expected.Find("s", "k", normalised);
    Check(readBack == normalised);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
