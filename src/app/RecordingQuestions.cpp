/*
 * Builds the questions from translated templates. The count replaces the first "%d", and the
 * camera names, joined by CRLF, replace the first "%s". The leaving flag is a plain file-level
 * bool with no locking.
 */
#include "app/RecordingQuestions.h"

#include "services/Language.h"

namespace vistrelon {

namespace {

// The text with its first placeholder replaced; a translation without one still shows.
std::string Fill(std::string text, const std::string& placeholder, const std::string& value) {
  const auto at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

}  // namespace

std::string ExitQuestion(int runningRecordings) {
  const std::string question = Translate("~EXIT_PROGRAM");
  // Zero or a negative count gives the bare exit question.
  if (runningRecordings <= 0) return question;
  return Fill(Translate("RECORDINGS_RUNNING"), "%d", std::to_string(runningRecordings)) +
         "\r\n\r\n" + question;
}

std::string StopRecordingsQuestion(const std::vector<std::string>& cameras) {
  std::string list;
  for (const auto& camera : cameras) {
    if (!list.empty()) list += "\r\n";
    list += camera;
  }
  // An empty list replaces "%s" with nothing.
  return Fill(Translate("CAMERA_STOP_RECORDINGS"), "%s", list);
}

std::string CloseRecordingsQuestion(const std::vector<std::string>& cameras) {
  std::string list;
  for (const auto& camera : cameras) {
    if (!list.empty()) list += "\r\n";
    list += camera;
  }
  // The count is filled in before the list, so a "%d" inside a camera name is not replaced.
  return Fill(Fill(Translate("CAMERA_CLOSE_RECORDINGS"), "%d", std::to_string(cameras.size())),
              "%s", list);
}

namespace {
bool leavingProgram = false;
}  // namespace

bool LeavingProgram() {
  return leavingProgram;
}

void SetLeavingProgram(bool leaving) {
  leavingProgram = leaving;
}

}  // namespace vistrelon
