/*
 * Decides, for one view's owner, when a search for a moved ONVIF camera begins. The owner calls
 * Due repeatedly and, when it returns true, runs the search and then calls Finished. Reset clears
 * the timing after a successful move or a changed view. SearchFromSettings and Watched need no
 * instance state.
 */
#include "shared/OnvifMoveSchedule.h"

#include <sstream>

#include "services/AppSettings.h"
#include "services/SettingsTable.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {
constexpr std::chrono::minutes kSearchInterval{5};
}  // namespace

bool OnvifMoveSchedule::Watched(const TCameraViewRec& view) {
  return !Trim(view.OnvifAddress).empty() && !Trim(view.OnvifEndpoint).empty();
}

OnvifViewSearch OnvifMoveSchedule::SearchFromSettings() {
  OnvifViewSearch search;
  // "IP[:PORT]" entries separated by commas, semicolons or blanks.
  std::string text = ReadSetting(setting::kOnvifProbeAddresses);
  // Commas and semicolons become blanks so that the stream splits on all three. An empty setting
  // gives no unicast targets, and multicast stays at its default.
  for (char& c : text)
    if (c == ',' || c == ';') c = ' ';
  std::istringstream words(text);
  for (std::string word; words >> word;) search.unicastTargets.push_back(word);
  return search;
}

bool OnvifMoveSchedule::Due(bool away, Clock::time_point now) {
  if (!away) {
    awaySince_ = {};
    return false;
  }
  // A default time_point stands for "not away", so the first away call records the start.
  if (awaySince_ == Clock::time_point{}) awaySince_ = now;
  if (searching_) return false;
  const auto after = std::chrono::seconds(
      DecimalInRange(Trim(ReadSetting(setting::kOnvifRediscoverSeconds)), 6, 1, 86400, 60));
  // Example with the 60 s default: away from t0 means false until t0+60 s, then true once. After
  // Finished, the next true comes five minutes after that search. awaySince_ resets when the
  // camera returns, but lastSearch_ does not, so the spacing holds across brief returns.
  if (now - awaySince_ < after) return false;
  if (searched_ && now - lastSearch_ < kSearchInterval) return false;
  searching_ = true;
  searched_ = true;
  lastSearch_ = now;
  return true;
}

void OnvifMoveSchedule::Reset() {
  awaySince_ = {};
  lastSearch_ = {};
  searched_ = false;
}

std::string OnvifMovedText(const std::string& description, const std::string& address) {
  return description + ": the ONVIF camera answered at its new address " + address;
}

}  // namespace vistrelon
