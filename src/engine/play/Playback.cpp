/*
 * Calls on the owner thread become commands in a shared Control; the worker thread, running
 * Control::Run, takes them one at a time, drives the SegmentSequence and hands each picture back
 * through the owner thread's Send. Run keeps one decoded frame ahead and sleeps until its moment,
 * reckoned from a base clock time and a base recording time scaled by the speed; a new command or
 * quit wakes it early. The worker's lambda holds its own shared_ptr to Control, so Control lives
 * as long as either side needs it.
 */
#include "engine/play/Playback.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/thread/ThreadCheck.h"

namespace vistrelon {

namespace {

// One record for every kind; only the fields of its kind are read: speed for kPlay, utcMs for
// kSeek, direction for kStep, width, height and format for kFormat.
struct Command {
  enum class Kind { kPlay, kPause, kSeek, kStep, kFormat };
  Kind kind;
  double speed = 1.0;
  std::int64_t utcMs = 0;
  int direction = 0;
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::kBgr24;
};

using Clock = std::chrono::steady_clock;

}  // namespace

// Shared by the owner and the worker; the worker keeps it alive when it outlives the owner.
struct Playback::Control {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Command> commands;
  bool quit = false;
  // The worker keeps its own playing in Run; this copy is written and read on the owner thread
  // only.
  bool playing = false;  // as the owner asked (read by Playing)
  // Atomic because the owner writes it while the worker reads it without holding the lock.
  std::atomic<bool> skipGaps{true};
  // Owner thread only: cleared when the owner goes, so late hand-overs tell nobody.
  PlaybackListener* listener = nullptr;
  OwnerThread* owner = nullptr;
  SegmentSequence sequence;

  explicit Control(std::vector<SequenceFile> files) : sequence(std::move(files)) {}

  void Push(Command c) {
    {
      std::lock_guard<std::mutex> hold(lock);
      commands.push_back(c);
    }
    changed.notify_all();
  }

  // frame is captured by reference, so this depends on Send having run the call before it returns.
  void Tell(const PlayFrame& frame, std::int64_t gap) {
    owner->Send([this, &frame, gap] {
      if (listener) listener->PlaybackPicture(frame, gap);
    });
  }
  void TellWaiting(std::int64_t untilUtcMs) {
    owner->Send([this, untilUtcMs] {
      if (listener) listener->PlaybackWaiting(untilUtcMs);
    });
  }
  void TellEnded() {
    // Copied on the worker and captured by reference, like the frame in Tell.
    const std::vector<FileProblem> problems = sequence.Problems();
    owner->Send([this, &problems] {
      if (listener) listener->PlaybackEnded(problems);
    });
  }

  // Whether the mode changed.
  bool SetKeyOnly(bool on, bool& keyOnly) {
    // keyOnly is Run's own copy of the mode; the sequence is told only when it changes.
    if (on == keyOnly) return false;
    keyOnly = on;
    sequence.SetKeyFramesOnly(on);
    return true;
  }

  int Run(ThreadFlags&) {
    bool playing = false;
    double speed = 1.0;
    bool started = false;  // a frame has been given
    bool ended = false;
    Clock::time_point baseTime{};
    std::int64_t baseUtc = 0;
    PlayFrame frame;
    PlayFrame ahead;  // decoded, waiting for its moment
    bool haveAhead = false;
    bool keyOnly = false;
    for (;;) {
      Command command{};
      bool haveCommand = false;
      {
        std::unique_lock<std::mutex> hold(lock);
        if (commands.empty() && !quit) {
          if (playing && haveAhead) {
            // Example: ahead is 2000 ms past baseUtc at speed 2, so it is due 1,000,000 µs (one
            // second) after baseTime.
            const auto due =
                baseTime + std::chrono::microseconds(static_cast<std::int64_t>(
                               static_cast<double>(ahead.utcMs - baseUtc) * 1000.0 / speed));
            changed.wait_until(hold, due, [&] { return quit || !commands.empty(); });
          } else if (!playing || ended) {
            changed.wait(hold, [&] { return quit || !commands.empty(); });
          }
        }
        // Quit is tested before the queue, so commands still waiting are dropped.
        if (quit) return 0;
        if (!commands.empty()) {
          command = commands.front();
          commands.pop_front();
          haveCommand = true;
        }
      }
      if (haveCommand) {
        switch (command.kind) {
          case Command::Kind::kFormat:
            sequence.SetPictureFormat(command.width, command.height, command.format);
            break;
          case Command::Kind::kPlay: {
            speed = command.speed;
            playing = true;
            // A change of mode after a picture was shown seeks back to it, so reading goes on from
            // there in the new mode; the frame read ahead in the old mode is dropped.
            if (SetKeyOnly(speed > kKeyFramesOnlyAbove, keyOnly) && started) {
              // From all frames to key frames or back: read on from the picture shown.
              PlayFrame shown;
              sequence.Seek(frame.utcMs, shown);
              haveAhead = false;
            }
            // The timing restarts now: the next frame is due its distance from the shown one,
            // divided by the speed, from this moment.
            baseTime = Clock::now();
            baseUtc = started ? frame.utcMs : 0;
            // Before any picture, the first Next sets the base, since baseUtc is still 0.
            if (!started) haveAhead = false;
            ended = false;
            break;
          }
          case Command::Kind::kPause:
            playing = false;
            break;
          case Command::Kind::kSeek: {
            haveAhead = false;
            // Paused, the exact picture of the moment; playing fast, the key frame before it.
            SetKeyOnly(playing && speed > kKeyFramesOnlyAbove, keyOnly);
            ended = false;
            const bool got = sequence.Seek(command.utcMs, ahead);
            // Example, gaps waited out: a seek to a moment with the next picture 5 s later keeps
            // the shown picture but takes the moment as its time, so at speed 1 the picture comes
            // 5 s after Play.
            if (got && !skipGaps && ahead.utcMs > command.utcMs + SegmentSequence::kGapMs) {
              // Nothing of this camera at the moment: its next picture waits for its time, so
              // that the cameras played beside it stay in step.
              started = true;
              haveAhead = true;
              frame.utcMs = command.utcMs;
              baseTime = Clock::now();
              baseUtc = command.utcMs;
              TellWaiting(ahead.utcMs);
            } else if (got) {
              std::swap(frame, ahead);
              haveAhead = false;
              started = true;
              Tell(frame, sequence.SkippedGapMs());
              baseTime = Clock::now();
              baseUtc = frame.utcMs;
            } else {
              // Nothing at or after the moment: playing stays ended until the next Play or Seek.
              ended = true;
              TellEnded();
            }
            break;
          }
          case Command::Kind::kStep: {
            playing = false;
            // Stepping always leaves key-frames-only mode; if that changed it, the reader is
            // brought back to the shown frame first.
            if (SetKeyOnly(false, keyOnly) && started) {
              PlayFrame shown;
              sequence.Seek(frame.utcMs, shown);
              haveAhead = false;
            }
            bool got = false;
            // Any direction not below zero steps forward.
            if (command.direction < 0) {
              haveAhead = false;
              got = sequence.StepBack(frame);
              if (got) {
                // The frame after it is read again when playing goes on.
                PlayFrame shown;
                // Seeking to the frame just given puts the reader there, so Next goes on with the
                // frame after it.
                sequence.Seek(frame.utcMs, shown);
              }
            } else if (haveAhead) {
              std::swap(frame, ahead);
              haveAhead = false;
              got = true;
            } else {
              got = sequence.Next(frame);
            }
            if (got) {
              started = true;
              Tell(frame, sequence.SkippedGapMs());
            }
            break;
          }
        }
        // Each command is handled before any playing, so queued commands all go through first.
        continue;
      }
      if (!playing || ended) continue;
      if (!haveAhead) {
        if (!sequence.Next(ahead)) {
          ended = true;
          playing = false;
          TellEnded();
          continue;
        }
        haveAhead = true;
        if (!started) {
          started = true;
          baseTime = Clock::now();
          baseUtc = ahead.utcMs;
        }
        const std::int64_t gap = sequence.SkippedGapMs();
        // Taking the new frame as the base makes it due at once; with gaps waited out, the base
        // stays and the gap passes at playing speed.
        if (gap > 0 && skipGaps) {
          // The gap is not waited for: the next picture follows at once.
          baseTime = Clock::now();
          baseUtc = ahead.utcMs;
        }
        continue;  // wait for its moment
      }
      // Its moment has come.
      const std::int64_t gap = sequence.SkippedGapMs();
      std::swap(frame, ahead);
      haveAhead = false;
      Tell(frame, gap);
    }
  }
};

Playback::Playback(OwnerThread& owner, PlaybackListener& listener, std::vector<SequenceFile> files)
    : owner_(owner), control_(std::make_shared<Control>(std::move(files))) {
  VISTRELON_ASSERT_OWNER_THREAD(&owner_);
  control_->listener = &listener;
  control_->owner = &owner;
  std::shared_ptr<Control> control = control_;
  thread_ = std::make_unique<TGenericThread>(
      [control](ThreadFlags& flags) { return control->Run(flags); }, false, 5000);
}

Playback::~Playback() {
  VISTRELON_ASSERT_OWNER_THREAD(&owner_);
  // Cleared first, so hand-overs delivered while the worker stops reach no listener.
  control_->listener = nullptr;
  {
    std::lock_guard<std::mutex> hold(control_->lock);
    control_->quit = true;
  }
  control_->changed.notify_all();
  std::string error;
  // Pending hand-overs are delivered while waiting, so a worker waiting in Send can get back to
  // see quit.
  ThreadTerminate(thread_, error, true, [this] { owner_.DeliverPending(); });
}

void Playback::SetPictureFormat(int width, int height, PixelFormat format) {
  VISTRELON_ASSERT_OWNER_THREAD(&owner_);
  Command c{Command::Kind::kFormat};
  c.width = width;
  c.height = height;
  c.format = format;
  control_->Push(c);
}

void Playback::Play(double speed) {
  VISTRELON_ASSERT_OWNER_THREAD(&owner_);
  Command c{Command::Kind::kPlay};
  // Example: 32 becomes 16 and 0.1 becomes 0.25, so the due-time division never sees a speed of
  // zero.
  c.speed = std::clamp(speed, 0.25, 16.0);
  control_->playing = true;
  control_->Push(c);
}

void Playback::Pause() {
  VISTRELON_ASSERT_OWNER_THREAD(&owner_);
  control_->playing = false;
  control_->Push(Command{Command::Kind::kPause});
}

void Playback::Seek(std::int64_t utcMs) {
  VISTRELON_ASSERT_OWNER_THREAD(&owner_);
  Command c{Command::Kind::kSeek};
  c.utcMs = utcMs;
  control_->Push(c);
}

void Playback::Step(int direction) {
  VISTRELON_ASSERT_OWNER_THREAD(&owner_);
  // Set at once, so Playing reports paused before the worker has taken the command.
  control_->playing = false;
  Command c{Command::Kind::kStep};
  c.direction = direction;
  control_->Push(c);
}

void Playback::SetSkipGaps(bool skip) {
  VISTRELON_ASSERT_OWNER_THREAD(&owner_);
  control_->skipGaps = skip;
  control_->changed.notify_all();
}

bool Playback::Playing() const {
  VISTRELON_ASSERT_OWNER_THREAD(&owner_);
  return control_->playing;
}

}  // namespace vistrelon
