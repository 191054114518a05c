// Small shared operations: paths and files, text formatting, time checks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vistrelon {

// Wall-clock time as used for file stamps and elapsed-time checks.
using DateTime = std::chrono::system_clock::time_point;

// Trims blanks; when not empty, adds one trailing "/" (add) or removes one (!add).
std::string SetTrailingBackslash(bool add, const std::string& path);

// Creates the folder with every missing parent. True at once when it exists.
// Failure text: "DirectoryCreate exception - (" + folder + ") " + message.
bool DirectoryCreate(const std::string& folder, std::string& errorText);

// Last-write time (local) and size of an existing regular file. Both outputs are zeroed first.
bool GetFileDateTime(const std::string& fileName, DateTime& dateTime, std::int64_t& size,
                     std::string& errorText);

// "%.0n": the value with the locale's thousands separator (the C locale of the process
// gives none, so an explicit separator is used: "," unless one is passed).
std::string FormatThousands(std::int64_t value, char separator = ',');

// "hh:mm:ss" or "hh:mm:ss.mmm" of the local time of day.
std::string FormatTimeOfDay(bool milliseconds, DateTime time);

// Checks "yyyy?mm?dd?hh?nn?ss" by fixed character positions; 24:00:00 is a valid time.
bool IsValidStampText(const std::string& text);

// Index stepping with 16-bit arithmetic, see the callers for the wrap rules.
std::int16_t StepIndex(std::int16_t current, std::int16_t minimum, std::int16_t maximum, bool wrap,
                       int step);

// True when |a - b| in whole milliseconds is at least ms.
bool IsTimeElapsed(std::int64_t ms, DateTime a, DateTime b);

// The host name up to its first dot, at most 15 characters, upper case.
std::string GetComputerNameText();

// The value of a text of 1 to maxDigits (at most 19) decimal digits, and nothing else (no sign,
// no blanks), when it lies in minimum..maximum; otherwise fallback.
std::uint64_t DecimalInRange(const std::string& text, std::size_t maxDigits, std::uint64_t minimum,
                             std::uint64_t maximum, std::uint64_t fallback);

// Trims blanks (space, tab, CR, LF) at both ends.
std::string Trim(const std::string& text);

// ASCII letters in lower case, other bytes as they are.
std::string LowerText(std::string text);

// Case-insensitive ASCII comparison.
bool SameText(const std::string& a, const std::string& b);

// Text of errno values for failure texts.
std::string SystemErrorText(int error);

}  // namespace vistrelon
