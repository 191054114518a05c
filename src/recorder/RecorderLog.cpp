/*
 * Say prints a line and flushes at once; Log also writes it, prefixed, to the error log.
 */
#include "recorder/RecorderLog.h"

#include <cstdio>

#include "services/ErrorLog.h"

namespace recorder {

void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

void Log(const std::string& text) {
  Say(text);
  vistrelon::WriteErrorLog("Recorder: " + text);
}

}  // namespace recorder
