#include "services/ErrorLog.h"

#include <ctime>
#include <mutex>

#include "services/AppPaths.h"
#include "services/IniFile.h"
#include "services/TextEncoding.h"

namespace vistrelon {

std::string GetErrorLogName() {
  static const std::string name = ApplicationHome() + "~ERRORLOG.TXT";
  return name;
}

bool WriteErrorLogEntry(const std::string& fileName, const std::string& message, DateTime when) {
  try {
    std::string line;
    line.reserve(message.size());
    ForEachUtf8Char(message, [&](char32_t cp, std::size_t) {
      line += (cp < 32 || cp > 127) ? ' ' : static_cast<char>(cp);
    });
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a literal put in front.
    std::string value = "(";
    value += GetComputerNameText();
    value += "): ";
    value += line;
    // One clock reading for both texts, so an entry just before midnight cannot land in the
    // next day's section.
    const std::string timeText = FormatTimeOfDay(true, when);
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char date[32];
    std::snprintf(date, sizeof date, "%.4d.%.2d.%.2d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const auto slash = fileName.find_last_of('/');
    std::string error;
    if (slash != std::string::npos && !DirectoryCreate(fileName.substr(0, slash), error))
      return false;
    // The log is never refused for its size: a failure must always find its way in.
    return WriteIniString(fileName, date, timeText, value, 0);
  } catch (...) {
    // The log is the last place a failure can go: there is nowhere left to report this one.
    return false;
  }
}

void WriteErrorLog(const std::string& message) {
  WriteErrorLogEntry(GetErrorLogName(), message, std::chrono::system_clock::now());
}

void WriteErrorLogLines(const std::vector<std::string>& lines) {
  std::string message;
  for (const auto& line : lines) {
    if (!message.empty()) message += ' ';
    message += line;
  }
  WriteErrorLog(message);
}

}  // namespace vistrelon
