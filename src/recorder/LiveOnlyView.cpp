/*
 * Keeps a camera session open only to feed one live channel. Frames from the session go to the
 * LiveFeed, a scheduled reconnect breaks it, and Wanted tells the owner whether to keep the view.
 */
#include "recorder/LiveOnlyView.h"

#include "recorder/RecorderLog.h"

namespace recorder {

namespace {

constexpr std::int64_t kLingerMs = 10000;

vistrelon::CameraSession::Options LiveOptions(const RecorderContext& context) {
  vistrelon::CameraSession::Options options = context.session;
  // The page gets the camera's own frames; nothing is decoded here.
  options.pictures = false;
  options.grey = false;
  return options;
}

}  // namespace

// channel_ copies the pointer before feed_ takes the moved one. Member order builds feed_ before
// session_ can call back with frames.
LiveOnlyView::LiveOnlyView(const RecorderContext& context, std::string key, std::string description,
                           std::string url, std::shared_ptr<vistrelon::LiveChannel> channel)
    : url_(std::move(url)),
      channel_(channel),
      lastWatchedMs_(context.now()),
      feed_(description, std::move(channel), context.conversions),
      session_(context.owner, LiveOptions(context), this) {
  std::string errorText;
  if (!session_.Reconnect(url_, errorText))
    Log(description + " (" + key + "): not shown live: " + errorText);
}

LiveOnlyView::~LiveOnlyView() {
  // Disconnecting first stops the frames before the channel is cleared.
  session_.Disconnect();
  channel_->Clear();
}

bool LiveOnlyView::Wanted(std::int64_t nowMs) {
  if (channel_->Subscribers() > 0) lastWatchedMs_ = nowMs;
  // With lastWatchedMs_ at 0, nowMs 9999 is still wanted and 10000 is not.
  return nowMs - lastWatchedMs_ < kLingerMs;
}

std::string LiveOnlyView::State() const {
  return session_.IsReconnecting() ? "live only, reconnecting" : "live only";
}

void LiveOnlyView::OnEncodedFrame(const vistrelon::EncodedFrame& frame) {
  feed_.Frame(frame);
}

void LiveOnlyView::OnReconnectScheduled(const vistrelon::EndInfo&, std::chrono::seconds) {
  feed_.Break();
}

}  // namespace recorder
