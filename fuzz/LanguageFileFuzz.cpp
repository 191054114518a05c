// libFuzzer target: the translation file reader and the text escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/Language.h"
#include "services/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    vistrelon::LanguageInitialize();
    return true;
  }();
  (void)started;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vistrelon::LoadLanguageText(bytes);
  for (const char* language : {"FR", "IT", "SP", "EN"}) {
    vistrelon::SetCurrentLanguage(language, false);
    for (const char* key :
         {"~SYSTEM", "CAMERA_START_CAPTURE", "~EXIT_PROGRAM", "PAN_TILT_ZOOM", "abc", ""}) {
      const std::string text = vistrelon::Translate(key);
      // Whatever the file holds, what is shown is well-formed UTF-8.
      vistrelon::ForEachUtf8Char(text, [](char32_t cp, std::size_t) {
        if (cp == 0xFFFD) std::abort();
      });
    }
  }
  // Escaping a text that holds no escape sequence of its own is undone by unescaping, up to the
  // line breaks, which come back as CR LF.
  if (bytes.find('\\') == std::string::npos && bytes.find('\r') == std::string::npos &&
      bytes.find('\n') == std::string::npos) {
    if (vistrelon::UnescapeLanguageText(vistrelon::EscapeLanguageText(bytes)) != bytes)
      std::abort();
  }
  return 0;
}
