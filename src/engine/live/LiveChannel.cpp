/*
 * Holds a camera's remuxed fragments and its raw frames in two numbered deques under one mutex,
 * with condition variables for readers that wait and a copy-on-write subscriber list for those
 * that want to be called. Add and AddFrame append, trim by key frames and limits, then wake
 * waiters; Read and ReadFrames copy shared pointers from a requested number onward and fall back
 * to a key frame when that number is gone. Subscribers live in a Listeners object that the channel
 * owns through a shared pointer and each Subscription points at only weakly, so a subscription
 * that outlives the channel resets without effect. Notify calls subscribers without holding either
 * lock.
 */
#include "engine/live/LiveChannel.h"

#include <utility>

namespace vistrelon {

// The subscribers as a list that is replaced, never changed: the writer takes the pointer
// under the lock and calls the functions outside it.
struct LiveChannel::Subscription::Listeners {
  // call is a shared pointer, so each list copied on a change shares the function object instead
  // of copying it.
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<const std::function<void()>> call;
  };
  std::mutex lock;
  // Ids start at 1; an id of 0 marks a Subscription that holds nothing.
  std::uint64_t lastId = 0;
  // Starts as an empty list, so Notify can dereference it without a null test.
  std::shared_ptr<const std::vector<Entry>> entries = std::make_shared<std::vector<Entry>>();
};

LiveChannel::Subscription::~Subscription() {
  Reset();
}

LiveChannel::Subscription::Subscription(Subscription&& other) noexcept
    : listeners_(std::move(other.listeners_)), id_(std::exchange(other.id_, 0)) {}

LiveChannel::Subscription& LiveChannel::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    listeners_ = std::move(other.listeners_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void LiveChannel::Subscription::Reset() {
  // Fails once the channel is gone. Otherwise a new list without this id replaces the old one, so
  // a Notify already holding the old list may still call this function once.
  if (auto listeners = listeners_.lock()) {
    std::lock_guard<std::mutex> hold(listeners->lock);
    auto entries = std::make_shared<std::vector<Listeners::Entry>>();
    for (const Listeners::Entry& e : *listeners->entries)
      if (e.id != id_) entries->push_back(e);
    listeners->entries = std::move(entries);
  }
  listeners_.reset();
  id_ = 0;
}

LiveChannel::LiveChannel() : LiveChannel(Limits{}) {}

LiveChannel::LiveChannel(Limits limits)
    : limits_(limits), listeners_(std::make_shared<Subscription::Listeners>()) {}

LiveChannel::~LiveChannel() = default;

void LiveChannel::Add(const LiveFragment& fragment) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The group of pictures before the new one stays for readers a little behind; the one
    // before that is nobody's.
    if (fragment.keyFrame) DropBeforeNewestKeyLocked();
    // Pre-increment numbers fragments from 1, which keeps 0 free to mean "join" in Read and
    // WaitFor.
    kept_.push_back(Kept{++last_, fragment});
    keptBytes_ += fragment.bytes ? fragment.bytes->size() : 0;
    TrimLocked();
  }
  // Both wake-ups happen after lock_ is released, so woken readers can take it at once.
  added_.notify_all();
  Notify();
}

void LiveChannel::Notify() {
  std::shared_ptr<const std::vector<Subscription::Listeners::Entry>> entries;
  {
    std::lock_guard<std::mutex> hold(listeners_->lock);
    entries = listeners_->entries;
  }
  // Calls are made outside the listeners' lock, so a callback that subscribes or resets cannot
  // deadlock on it.
  for (const auto& e : *entries) (*e.call)();
}

std::size_t LiveChannel::NewestKeyLocked() const {
  // Scans from the back; the i-- > 0 test ends after index 0 without unsigned underflow.
  for (std::size_t i = kept_.size(); i-- > 0;)
    if (kept_[i].fragment.keyFrame) return i;
  return kept_.size();
}

void LiveChannel::PopFrontLocked() {
  const LiveFragment& oldest = kept_.front().fragment;
  keptBytes_ -= oldest.bytes ? oldest.bytes->size() : 0;
  kept_.pop_front();
}

void LiveChannel::DropBeforeNewestKeyLocked() {
  const std::size_t key = NewestKeyLocked();
  // With no key frame kept, nothing is dropped.
  if (key == kept_.size()) return;
  for (std::size_t i = 0; i < key; ++i) PopFrontLocked();
}

// First drops the previous group whole, then pops single fragments while still over. For example,
// with maxFragments 300, a 100-fragment old group and a newest group of 201 total 301, so the old
// group goes and 201 remain.
void LiveChannel::TrimLocked() {
  auto over = [&] { return keptBytes_ > limits_.maxBytes || kept_.size() > limits_.maxFragments; };
  if (over()) DropBeforeNewestKeyLocked();
  // One group of pictures beyond the limits: its start goes too, and with it the place where a
  // new reader could begin until the next key frame.
  while (!kept_.empty() && over()) PopFrontLocked();
}

void LiveChannel::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  kept_.clear();
  keptBytes_ = 0;
  frames_.clear();
  frameBytes_ = 0;
  framesWaitForKey_ = true;
}

void LiveChannel::AddFrame(std::shared_ptr<const LiveFrame> frame) {
  // Frames without bytes are neither numbered nor kept.
  if (!frame || !frame->bytes) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Every accepted frame is numbered, kept or not, so readers' numbers keep growing across gaps.
    ++lastFrame_;
    if (frame->keyFrame) {
      frames_.clear();
      frameBytes_ = 0;
      framesWaitForKey_ = false;
    }
    // After an overflow or Clear, frames are counted but not kept until a key frame.
    if (framesWaitForKey_) return;
    frameBytes_ += frame->bytes->size();
    frames_.emplace_back(lastFrame_, std::move(frame));
    if (frameBytes_ > limits_.maxBytes || frames_.size() > limits_.maxFragments) {
      // A group too long to keep: readers start again at the next key frame.
      frames_.clear();
      frameBytes_ = 0;
      framesWaitForKey_ = true;
    }
  }
  frameAdded_.notify_all();
}

LiveFrames LiveChannel::ReadFrames(std::uint64_t from) const {
  LiveFrames read;
  std::lock_guard<std::mutex> hold(lock_);
  read.next = lastFrame_ + 1;
  if (frames_.empty()) {
    // With nothing kept, only a reader asking for exactly the next number is not skipped.
    read.skipped = from != read.next;
    return read;
  }
  const std::uint64_t oldest = frames_.front().first;
  std::size_t start = 0;
  // A request out of range starts at index 0, which is always a key frame because frames_ is
  // emptied on each key frame and fills only after one.
  if (from >= oldest && from <= lastFrame_ + 1)
    start = static_cast<std::size_t>(from - oldest);
  else
    read.skipped = true;
  // A request for lastFrame_ + 1 gives start == size: no frames, and first equals next.
  read.first = start < frames_.size() ? frames_[start].first : lastFrame_ + 1;
  for (std::size_t i = start; i < frames_.size(); ++i) read.frames.push_back(frames_[i].second);
  return read;
}

bool LiveChannel::WaitForFrame(std::uint64_t from, std::chrono::milliseconds limit,
                               const std::atomic<bool>& stop) const {
  std::unique_lock<std::mutex> hold(lock_);
  // stop ends the wait early; the return value still reports only whether a frame came.
  frameAdded_.wait_for(hold, limit, [&] { return lastFrame_ >= from || stop; });
  return lastFrame_ >= from;
}

void LiveChannel::WakeFrameWaiters() const {
  // Under the lock, so that a waiter between its test and its sleep cannot miss it.
  std::lock_guard<std::mutex> hold(lock_);
  frameAdded_.notify_all();
}

void LiveChannel::SetPicture(std::shared_ptr<const std::string> jpeg, int width, int height) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    picture_.jpeg = std::move(jpeg);
    picture_.width = width;
    picture_.height = height;
    ++picture_.number;
  }
  Notify();
}

LivePicture LiveChannel::Picture() const {
  std::lock_guard<std::mutex> hold(lock_);
  return picture_;
}

LiveRead LiveChannel::Read(std::uint64_t from) const {
  LiveRead read;
  std::lock_guard<std::mutex> hold(lock_);
  // When nothing is kept, oldest is last_ + 1, so only a reader asking for exactly the next number
  // is in range.
  const std::uint64_t oldest = kept_.empty() ? last_ + 1 : kept_.front().number;
  std::size_t start = 0;
  // For example, with 41..50 kept: from 45 gives start 4, from 51 gives no fragments, and from 30
  // is skipped to the newest key frame.
  if (from >= oldest && from <= last_ + 1) {
    start = static_cast<std::size_t>(from - oldest);
  } else {
    read.skipped = true;
    start = NewestKeyLocked();
    // next stays 0 here, unlike every other return.
    if (start == kept_.size()) return read;  // nowhere to begin until a key frame comes
  }
  read.first = start < kept_.size() ? kept_[start].number : last_ + 1;
  read.fragments.reserve(kept_.size() - start);
  for (std::size_t i = start; i < kept_.size(); ++i) read.fragments.push_back(kept_[i].fragment);
  read.next = last_ + 1;
  return read;
}

bool LiveChannel::WaitFor(std::uint64_t from, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> hold(lock_);
  // from 0 waits for a fragment newer than the current newest.
  const std::uint64_t target = from == 0 ? last_ + 1 : from;
  return added_.wait_for(hold, limit, [&] { return last_ >= target; });
}

LiveChannel::Subscription LiveChannel::Subscribe(std::function<void()> added) {
  std::lock_guard<std::mutex> hold(listeners_->lock);
  const std::uint64_t id = ++listeners_->lastId;
  // Copies, appends and replaces, so lists already handed to Notify never change.
  auto entries =
      std::make_shared<std::vector<Subscription::Listeners::Entry>>(*listeners_->entries);
  entries->push_back({id, std::make_shared<const std::function<void()>>(std::move(added))});
  listeners_->entries = std::move(entries);
  // The Subscription gets only a weak pointer, so it does not keep the listeners alive.
  return Subscription(listeners_, id);
}

std::size_t LiveChannel::Subscribers() const {
  std::lock_guard<std::mutex> hold(listeners_->lock);
  return listeners_->entries->size();
}

}  // namespace vistrelon
