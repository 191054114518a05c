/*
 * Every second the timer asks the schedule whether a search is due, given whether the camera is
 * away. A due search copies the view and runs FindOnvifViewMove on the global thread pool. The
 * outcome is queued back to the application object, where Found stores a moved view and restarts
 * the schedule. The QPointer makes the result of a watch deleted during a search get dropped.
 */
#include "app/OnvifMoveWatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "services/ErrorLog.h"
#include "services/Utilities.h"
#include "shared/OnvifViewMove.h"

namespace vistrelon {

OnvifMoveWatch::OnvifMoveWatch(QObject* parent, std::function<bool()> isAway)
    : QObject(parent), isAway_(std::move(isAway)) {
  ticker_ = new QTimer(this);
  ticker_->setInterval(1000);
  connect(ticker_, &QTimer::timeout, this, [this] { Tick(); });
}

void OnvifMoveWatch::Watch(const TCameraViewRec& view) {
  view_ = view;
  // Any new view restarts the schedule. A view that is not watched stops the timer, and a watched
  // one starts it if it is not already running.
  schedule_.Reset();
  if (!OnvifMoveSchedule::Watched(view))
    ticker_->stop();
  else if (!ticker_->isActive())
    ticker_->start();
}

void OnvifMoveWatch::Tick() {
  // With no isAway_ function, the camera counts as never away.
  if (schedule_.Due(isAway_ && isAway_(), std::chrono::steady_clock::now())) Search();
}

void OnvifMoveWatch::Search() {
  const OnvifViewSearch search = OnvifMoveSchedule::SearchFromSettings();
  QPointer<OnvifMoveWatch> self(this);
  // The view is captured by value, so the worker reads its own copy while view_ may change on the
  // window thread.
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
  // Called first, before every return, so that a failed or stale search still leaves the schedule
  // ready for the next one.
  schedule_.Finished();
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
  WriteErrorLog(OnvifMovedText(view_.Description, view.OnvifAddress));
  view_ = view;
  // The stored view counts as new, so its schedule starts over.
  schedule_.Reset();
  if (onMoved) onMoved(view);
}

}  // namespace vistrelon
