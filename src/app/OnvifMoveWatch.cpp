#include "app/OnvifMoveWatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <sstream>

#include "data/OnvifViewMove.h"
#include "services/AppSettings.h"
#include "services/ErrorLog.h"
#include "services/SettingsTable.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

constexpr std::chrono::minutes kSearchInterval{5};

// "IP[:PORT]" entries separated by commas or spaces.
std::vector<std::string> ProbeAddresses() {
  std::string text = ReadSetting(setting::kOnvifProbeAddresses);
  for (char& c : text)
    if (c == ',' || c == ';') c = ' ';
  std::istringstream words(text);
  std::vector<std::string> addresses;
  for (std::string word; words >> word;) addresses.push_back(word);
  return addresses;
}

}  // namespace

OnvifMoveWatch::OnvifMoveWatch(QObject* parent, std::function<bool()> isAway)
    : QObject(parent), isAway_(std::move(isAway)) {
  ticker_ = new QTimer(this);
  ticker_->setInterval(1000);
  connect(ticker_, &QTimer::timeout, this, [this] { Tick(); });
}

void OnvifMoveWatch::Watch(const TCameraViewRec& view) {
  view_ = view;
  awaySince_ = {};
  if (Trim(view.OnvifAddress).empty() || Trim(view.OnvifEndpoint).empty())
    ticker_->stop();
  else if (!ticker_->isActive())
    ticker_->start();
}

void OnvifMoveWatch::Tick() {
  const auto now = std::chrono::steady_clock::now();
  if (!isAway_ || !isAway_()) {
    awaySince_ = {};
    return;
  }
  if (awaySince_ == std::chrono::steady_clock::time_point{}) awaySince_ = now;
  const auto after = std::chrono::seconds(
      DecimalInRange(Trim(ReadSetting(setting::kOnvifRediscoverSeconds)), 6, 1, 86400, 60));
  if (searching_ || now - awaySince_ < after) return;
  if (searched_ && now - lastSearch_ < kSearchInterval) return;
  Search();
}

void OnvifMoveWatch::Search() {
  searching_ = true;
  searched_ = true;
  lastSearch_ = std::chrono::steady_clock::now();
  OnvifViewSearch search;
  search.unicastTargets = ProbeAddresses();
  QPointer<OnvifMoveWatch> self(this);
  QThreadPool::globalInstance()->start([self, view = view_, search] {
    OnvifViewMove outcome = OnvifViewMove::kNotFound;
    TCameraViewRec moved;
    std::string errorText;
    const bool ok = FindOnvifViewMove(view, search, outcome, moved, errorText);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, ok, isMoved = outcome == OnvifViewMove::kMoved, moved, errorText] {
          if (self) self->Found(ok, isMoved, moved, errorText);
        },
        Qt::QueuedConnection);
  });
}

void OnvifMoveWatch::Found(bool ok, bool moved, const TCameraViewRec& view,
                           const std::string& errorText) {
  searching_ = false;
  // Nobody asked for the search: what went wrong goes to the log, not into a dialog.
  if (!ok) {
    WriteErrorLog(view_.Description + ": " + errorText);
    return;
  }
  // A view edited or replaced meanwhile is not overwritten with what was read before.
  if (!moved || view.ViewGUID != view_.ViewGUID) return;
  std::string error;
  if (!StoreOnvifViewMove(view, error)) {
    WriteErrorLog(view_.Description + ": " + error);
    return;
  }
  WriteErrorLog(view_.Description + ": the ONVIF camera answered at its new address " +
                view.OnvifAddress);
  view_ = view;
  awaySince_ = {};
  if (onMoved) onMoved(view);
}

}  // namespace vistrelon
