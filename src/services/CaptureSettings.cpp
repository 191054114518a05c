#include "services/CaptureSettings.h"

#include <algorithm>

#include "services/AppSettings.h"
#include "services/CaptureFolders.h"

namespace vistrelon {

namespace {

bool OneOf(std::int64_t value, std::initializer_list<std::int64_t> choices) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// A number of the stored texts; 0 (no choice) when it is none.
std::int64_t Number(const std::string& text) {
  return static_cast<std::int64_t>(DecimalInRange(Trim(text), 10, 0, 2147483647, 0));
}

}  // namespace

CaptureSettingsTexts ReadCaptureSettingsTexts() {
  CaptureSettingsTexts texts;
  // A key that cannot be read reads as its default.
  texts.captureDrive = ReadSetting(setting::kCaptureDriveSpec);
  texts.framesPerSecond = ReadSetting(setting::kFramesPerSecond);
  texts.capOneCycle = ReadSetting(setting::kCapOneCycle);
  texts.maxFileSize = ReadSetting(setting::kMaxFileSize);
  texts.maxDuration = ReadSetting(setting::kMaxDuration);
  texts.codec = ReadSetting(setting::kCodec);
  return texts;
}

const std::vector<std::string>& FramesPerSecondChoices() {
  static const std::vector<std::string> choices = {
      "15 / 1", "12 / 1", "10 / 1", "8 / 1",  "5 / 1",  "3 / 1",  "1 / 1", "1 / 3",
      "1 / 5",  "1 / 8",  "1 / 10", "1 / 12", "1 / 15", "1 / 30", "1 / 60"};
  return choices;
}

const std::vector<std::string>& MaxFileSizeChoices() {
  static const std::vector<std::string> choices = {"50",  "100",  "250",  "500",
                                                   "750", "1000", "1500", "2000"};
  return choices;
}

const std::vector<std::string>& MaxDurationChoices() {
  static const std::vector<std::string> choices = {"1", "5", "10", "15", "20", "25", "30"};
  return choices;
}

const std::vector<std::string>& CodecChoices() {
  static const std::vector<std::string> choices = {"MP42", "copy"};
  return choices;
}

std::string CodecChoiceFor(const std::string& stored) {
  for (const auto& choice : CodecChoices())
    if (SameText(Trim(stored), choice)) return choice;
  return CodecChoices().front();
}

TCaptureParamsRec ReadCaptureSettings(const CaptureSettingsTexts& texts,
                                      const std::string& captureName, DateTime today,
                                      const std::vector<CaptureDrive>& drives) {
  TCaptureParamsRec rec;
  rec.folder = CaptureRoot(CaptureDriveFor(texts.captureDrive, drives)) + WeekdayFolder(today);
  rec.captureName = captureName;
  rec.codec = CodecChoiceFor(texts.codec);
  rec.quality = 5000;

  // "frames / seconds": frames per second from the choices of the menu, the same for the
  // seconds; a text without "/" is read as the seconds alone.
  std::int64_t frames = 8;
  std::string divisorText = texts.framesPerSecond;
  const auto slash = texts.framesPerSecond.find('/');
  if (slash != std::string::npos) {
    frames = Number(texts.framesPerSecond.substr(0, slash));
    divisorText = texts.framesPerSecond.substr(slash + 1);
  }
  const std::int64_t divisor = Number(divisorText);
  rec.framesPerSecond =
      static_cast<std::int32_t>(OneOf(frames, {1, 3, 5, 8, 10, 12, 15}) ? frames : 8);
  rec.secondsDivisor =
      static_cast<std::int32_t>(OneOf(divisor, {1, 3, 5, 8, 10, 12, 15, 30, 60}) ? divisor : 1);

  rec.capOneCycle = texts.capOneCycle == "1";

  // Megabytes and minutes are multiplied in 64 bits: a large stored number must not wrap
  // around into an accepted size.
  const std::int64_t size = Number(texts.maxFileSize) * 1000000;
  rec.maxFileSize =
      static_cast<std::int32_t>(size < 50000000 || size > 2000000000 ? 2000000000 : size);
  const std::int64_t duration = Number(texts.maxDuration.substr(0, 2)) * 60000;
  rec.maxDuration =
      static_cast<std::int32_t>(duration < 60000 || duration > 1800000 ? 1800000 : duration);
  return rec;
}

}  // namespace vistrelon
