// One camera view recorded unattended: its camera session (with the reconnection policy) hands
// the camera's own frames to a segment recorder; segments are entered in the recordings index
// when they open, every minute while they grow and when they close; the view's state is kept
// for the status table.
//
// In mode motion the detector looks at the camera's small grey pictures: those of the view's
// second stream when it has one (a session of its own that decodes only them, while the main
// session decodes nothing), else, and while the second stream is away, the main stream's.
//
// Everything runs on the recorder's owner thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/footage/RecordingIndex.h"
#include "data/registry/RecorderStatus.h"
#include "engine/motion/MotionDetector.h"
#include "engine/record/MotionRecording.h"
#include "engine/record/SegmentRecorder.h"
#include "engine/session/CameraSession.h"
#include "recorder/LiveFeed.h"
#include "recorder/MotionCommand.h"
#include "recorder/ViewLock.h"

namespace recorder {

// What the recorder records of a view, as the database says it.
struct RecordedView {
  std::string key;
  std::string description;
  std::string url;  // with the login; never printed or logged as it is
  std::string mode;
  std::int64_t keepDays = 0;
  // In mode motion: how it is detected and how much is kept around an event; motionKey is the
  // stored columns they come from.
  vistrelon::MotionSettings motion;
  vistrelon::MotionRecordingPolicy motionPolicy;
  std::string motionKey;
  // In mode motion: the second stream with the view's login; empty: none.
  std::string secondUrl;
  // The one recorder allowed to record the view; empty: any.
  std::string onlyRecorder;

  // What needs a new connection when it changes.
  bool SameCamera(const RecordedView& other) const {
    return url == other.url && mode == other.mode && motionKey == other.motionKey &&
           secondUrl == other.secondUrl;
  }
};

// What every view's recorder shares.
struct RecorderContext {
  std::shared_ptr<vistrelon::OwnerThread> owner;
  std::string name;  // the recorder's name
  std::string root;  // of the segments
  vistrelon::SegmentPolicy policy;
  // Of every view's camera session (the recorder wants no pictures and always reconnects).
  vistrelon::CameraSession::Options session;
  // The wall clock, ms since 1970 UTC.
  std::int64_t (*now)() = nullptr;
  // A segment was closed: retention looks again.
  std::function<void()> segmentClosed;
  // Run at the start of each motion event; none: nothing is run.
  vistrelon::MotionCommand* motionCommand = nullptr;
  // Whether this recorder may still write the views it holds (recorders sharing a PostgreSQL
  // database: its lease runs); none: always (the views' lock files say it).
  std::function<bool()> mayWrite;
  // The web page's live stream of a view, by its key; none: no page.
  std::function<std::shared_ptr<vistrelon::LiveChannel>(const std::string& key)> liveChannel;
  // How many pictures the page's views decode at a time, across the process.
  std::shared_ptr<vistrelon::ConversionSlots> conversions;
};

class ViewRecorder : private vistrelon::SegmentListener,
                     private vistrelon::CameraSession::Listener {
 public:
  ViewRecorder(const RecorderContext& context, RecordedView view, ViewLock lock);
  // Closes the open segment and ends the connection.
  ~ViewRecorder() override;
  ViewRecorder(const ViewRecorder&) = delete;
  ViewRecorder& operator=(const ViewRecorder&) = delete;

  // Connects to the camera; a camera that is away is tried again by the session.
  void Start();
  // Every second.
  void Tick();
  // The open segment closed and its index row completed; frames that still come (while other
  // views' connections end) begin no new one.
  void Halt();
  // The segment closed and the connection ended.
  void Stop();

  const RecordedView& View() const { return view_; }
  // This recorder's lease ran out: the segment was closed and nothing more is written.
  bool LeaseLost() const { return leaseLost_; }
  // A new description (the title of the next segments); nothing else changes.
  void Rename(const std::string& description);
  // The view's row of the status table as of now.
  vistrelon::RecorderStatusRow Status() const;
  // With a second stream: how many pictures of each stream were decoded for the detector, for
  // the recorder's last word on the view; empty otherwise.
  std::string DetectionFigures() const;

 private:
  // The second stream's session tells the view through this.
  class SecondStreamEvents : public vistrelon::CameraSession::Listener {
   public:
    explicit SecondStreamEvents(ViewRecorder& view) : view_(view) {}
    void OnGreyPicture(const vistrelon::GreyPicture& picture, std::int64_t timeMs) override;
    void OnPicture(vistrelon::Image& picture) override;
    void OnOutageChanged() override;

   private:
    ViewRecorder& view_;
  };

  void SegmentOpened(const vistrelon::SegmentInfo& segment) override;
  void SegmentGrew(const vistrelon::SegmentInfo& segment) override;
  void SegmentClosed(const vistrelon::SegmentInfo& segment, bool clean) override;
  void RecordStateChanged(vistrelon::RecordState state, const std::string& reason) override;
  void StreamChanged(const std::string& text) override;
  void OnEncodedFrame(const vistrelon::EncodedFrame& frame) override;
  void OnGreyPicture(const vistrelon::GreyPicture& picture, std::int64_t timeMs) override;
  void OnPicture(vistrelon::Image& picture) override;
  // The event's picture in colour: right after each new largest change, the stream detection
  // runs on is asked for one small colour picture (its next frame), which replaces the grey one.
  vistrelon::CameraSession& DetectingSession();
  void AskColour(const vistrelon::GreyPicture& like);
  void TakeColour(vistrelon::CameraSession& from, const vistrelon::Image& picture);
  void StopAskingColour();
  // The detector's decision on a picture taken at timeMs (wall clock, as the frames' times).
  void Detect(const vistrelon::GreyPicture& picture, std::int64_t timeMs);
  // Detection moves to the second stream's pictures or back to the main stream's; why: for the
  // log, when it moves to the main stream.
  void DetectOnSecond(bool second, const std::string& why);
  // An event's row, picture and command as the recording on motion tells of it.
  void MotionStepTaken(const vistrelon::MotionStep& step, const vistrelon::GreyPicture* picture);
  // The camera went away or the recorder stops: an event going on ends now.
  void InterruptMotion();
  void OnStatus(vistrelon::SessionStatus status) override;
  void OnOutageChanged() override;
  void OnReconnectScheduled(const vistrelon::EndInfo& end, std::chrono::seconds delay) override;
  // False, having closed the segment, once the recorder may no longer write the view.
  bool MayWrite();
  void UpdateIndex(const vistrelon::SegmentInfo& segment, bool open, bool clean);
  void SetState(const std::string& state, const std::string& reason);
  void CountToday(const vistrelon::SegmentInfo& segment);

  const RecorderContext& context_;
  RecordedView view_;
  ViewLock lock_;
  // Before the session whose reader thread feeds it, so that it outlives that thread.
  std::unique_ptr<LiveFeed> live_;
  vistrelon::CameraSession session_;
  vistrelon::SegmentRecorder segments_;
  std::int64_t rowKey_ = 0;  // of the open segment's index row; 0: none
  std::string state_;
  std::string reason_;
  std::int64_t sinceMs_ = 0;
  std::string day_;  // the local day today's figures are of
  std::int64_t todayMs_ = 0;
  std::int64_t todayBytes_ = 0;
  bool stopping_ = false;  // frames still handed over while the reader ends are not kept
  bool leaseLost_ = false;
  // Mode motion only.
  std::unique_ptr<vistrelon::MotionDetector> detector_;
  std::unique_ptr<vistrelon::MotionRecording> motion_;
  std::int64_t eventKey_ = 0;  // the event row going on; 0: none
  std::string thumbnail_;
  vistrelon::GreyPicture peak_;  // the event's largest change so far
  bool colourAsked_ = false;
  bool colourOfPeak_ = false;   // peakColour_ shows peak_'s moment
  bool colourWritten_ = false;  // the event's picture file is in colour already
  vistrelon::Image peakColour_;
  // Mode motion with a second stream.
  SecondStreamEvents secondEvents_{*this};
  std::unique_ptr<vistrelon::CameraSession> second_;
  bool onSecond_ = true;                  // its pictures feed the detector (none yet at the start)
  std::int64_t lastSecondPictureMs_ = 0;  // or the start
};

}  // namespace recorder
