/*
 * Resolves what a user types as a view to its key: a 32-digit hexadecimal text is taken as the key
 * itself, otherwise it must match the trimmed description of exactly one view; ViewDescription
 * maps a key back for printing.
 */
#include "cli/ViewLookup.h"

#include "services/IniFile.h"
#include "services/Utilities.h"

namespace cli {

namespace {
bool IsKey(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
}  // namespace

bool FindViewKey(const std::vector<vistrelon::TCameraViewRec>& views, const std::string& text,
                 std::string& key, std::string& message) {
  const std::string wanted = vistrelon::Trim(text);
  if (IsKey(wanted)) {
    // The key is accepted without looking for it in views, so a key that no view has still
    // succeeds here.
    key = vistrelon::AsciiUpper(wanted);
    return true;
  }
  std::vector<std::string> keys;
  for (const auto& v : views)
    if (vistrelon::SameText(vistrelon::Trim(v.Description), wanted)) keys.push_back(v.ViewGUID);
  if (keys.size() == 1) {
    key = keys[0];
    return true;
  }
  if (keys.empty()) {
    message = "no view is called \"" + wanted + "\"";
  } else {
    message =
        std::to_string(keys.size()) + " views are called \"" + wanted + "\"; name one by its key:";
    for (const auto& k : keys) message += "\n  " + k;
  }
  return false;
}

std::string ViewDescription(const std::vector<vistrelon::TCameraViewRec>& views,
                            const std::string& key) {
  for (const auto& v : views)
    if (vistrelon::SameText(v.ViewGUID, key)) return v.Description;
  // An unknown key is printed as itself rather than as an empty column.
  return key;
}

}  // namespace cli
