// The error log: a dated record of the failures the program has shown, in INI layout with one
// section per day ("yyyy.mm.dd") and one entry per message ("hh:mm:ss.zzz=(COMPUTER): text").
#pragma once

#include <string>
#include <vector>

#include "services/Utilities.h"

namespace vistrelon {

// ApplicationHome() + "~ERRORLOG.TXT", fixed at the first call.
std::string GetErrorLogName();

// Appends the message with the current time. Failures are silent.
void WriteErrorLog(const std::string& message);

// Several texts as one entry, one after the other: entries are keyed by the millisecond, so
// texts written one by one in the same millisecond would replace each other.
void WriteErrorLogLines(const std::vector<std::string>& lines);

// The same with the log file and the time given. Every character outside 32..127 becomes one
// space, so an entry is always one line. True when the entry was written.
bool WriteErrorLogEntry(const std::string& fileName, const std::string& message, DateTime when);

}  // namespace vistrelon
