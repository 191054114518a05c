// Translation of the texts the program shows: a built-in English table, registered at start,
// and one translation file holding the other languages, loaded once. Keys are plain ASCII and
// compare without regard to case. All texts handed out are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vistrelon {

// The text of the key in the current language; "<LNGERR: key>" (first 15 characters) for an
// unknown key, "LNGERR" for an empty one.
std::string Translate(const std::string& key);
// A translated text with its first "%s" replaced by the value; a text without one is kept.
std::string FillIn(std::string text, const std::string& value);

// The current language code ("EN", "FR", "IT" or "SP"), read once from the stored choice.
std::string GetCurrentLanguage();
// Sets the current language from a code or a Language menu caption; store: also remember it in
// the user's profile (failures there are silent).
void SetCurrentLanguage(const std::string& text, bool store);
// One line per language in code order: code, two spaces, name ("EN  English").
void ListLanguages(std::vector<std::string>& list);

// Loads the translation file (Windows-1252) into the loaded texts; an empty name means
// GetLanguageFileName(). Lines for keys without an English text are dropped. Never fails.
void LoadLanguageFile(const std::string& fileName);
// The same from the bytes of a translation file.
void LoadLanguageText(std::string_view bytes);

// Registers one English text (the registration tables use it).
void AddDefaultText(const std::string& key, const std::string& text);

// "~vistrelon.LNG" in the application home, or the installed copy when the home has none.
// Fixed at the first call.
std::string GetLanguageFileName();
// The user's profile holding the language choice (section "~vistrelon", key "LANG_CURRENT").
std::string GetLanguageProfileFileName();

// First two characters, upper case, trimmed; anything that is not a known code gives "EN".
std::string NormalizeLanguageCode(const std::string& text);

// Line breaks to " \n " (two in a row to " \n \n "), tabs to " \t ", and back.
std::string EscapeLanguageText(const std::string& text);
std::string UnescapeLanguageText(const std::string& text);

// Start and end of the service: registers the framework and the application tables, and frees
// everything again.
void LanguageInitialize();
void LanguageFinalize();

// Lines in the English table (duplicates of a key with different texts count each).
std::size_t DefaultTextCount();
// Lines kept by the last load.
std::size_t LoadedTextCount();

// The registration tables (in LanguageTexts.cpp), in registration order: key and, where the
// key's text does not follow the word rule, the text.
struct DefaultTextEntry {
  const char* key;
  const char* text;  // nullptr: the words of the key
};
const std::vector<DefaultTextEntry>& FrameworkTextTable();
const std::vector<DefaultTextEntry>& ApplicationTextTable();
// "~CLOSE_WINDOW" -> "Close Window".
std::string WordsOfKey(const std::string& key);

}  // namespace vistrelon
