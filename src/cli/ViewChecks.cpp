/*
 * Each check of a view's texts returns a sentence naming the problem, or an empty string when
 * there is none, and InvalidInput prints the translated invalid-input message with that detail on
 * standard error and returns 1.
 */
#include "cli/ViewChecks.h"

#include <cstdio>

#include "services/Language.h"
#include "services/TextEncoding.h"

namespace cli {

int InvalidInput(const std::string& detail) {
  std::fprintf(stderr, "%s\n(%s)\n", vistrelon::Translate("~INVALID_USER_INPUT").c_str(),
               detail.c_str());
  return 1;
}

std::string DescriptionProblem(const vistrelon::TCameraViewRec& view) {
  if (view.Description.empty()) return "the description is empty";
  // A control character is named as such, wherever it is.
  return vistrelon::ControlCharacterProblem(view);
}

std::string ColumnLengthProblem(const vistrelon::TCameraViewRec& view) {
  for (const auto& column : vistrelon::kCameraViewColumns) {
    // Each column entry reaches its text through a member pointer, so one loop checks the listed
    // columns in order and reports the first one that is over its width.
    const std::string& value = view.*column.field;
    if (vistrelon::Utf8Length(value) > column.width)
      return std::string(column.name) + " is longer than " + std::to_string(column.width) +
             " characters";
  }
  return {};
}

}  // namespace cli
