/*
 * Counts taken slots under a mutex; Take waits on a condition variable until the count is below
 * the limit, and a Slot's destructor or move assignment gives its slot back.
 */
#include "engine/live/ConversionSlots.h"

#include <algorithm>
#include <utility>

namespace vistrelon {

ConversionSlots::Slot::~Slot() {
  if (owner_) owner_->Give();
}

ConversionSlots::Slot::Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

// A slot already held is given back before the other's is taken over.
ConversionSlots::Slot& ConversionSlots::Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    if (owner_) owner_->Give();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

ConversionSlots::ConversionSlots(int limit) : limit_(std::max(1, limit)) {}

void ConversionSlots::SetLimit(int limit) {
  {
    std::lock_guard hold(mutex_);
    limit_ = std::max(1, limit);
  }
  // All waiters wake, since a raised limit may free several slots at once.
  freed_.notify_all();
}

int ConversionSlots::Limit() const {
  std::lock_guard hold(mutex_);
  return limit_;
}

ConversionSlots::Slot ConversionSlots::Take(std::chrono::milliseconds wait) {
  std::unique_lock hold(mutex_);
  if (!freed_.wait_for(hold, wait, [&] { return taken_ < limit_; })) return Slot();
  ++taken_;
  return Slot(this);
}

void ConversionSlots::Give() {
  {
    std::lock_guard hold(mutex_);
    --taken_;
  }
  freed_.notify_one();
}

}  // namespace vistrelon
