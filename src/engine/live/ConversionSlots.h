// How many camera pictures the process decodes for the web page at a time, live pictures and
// snapshots together: each decoding holds a slot, and waits for one when all are taken.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vistrelon {

class ConversionSlots {
 public:
  // Held while decoding; gives its slot back when destroyed.
  class Slot {
   public:
    Slot() = default;
    ~Slot();
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    friend class ConversionSlots;
    explicit Slot(ConversionSlots* owner) : owner_(owner) {}
    ConversionSlots* owner_ = nullptr;  // not owned: the slots outlive what holds one
  };

  explicit ConversionSlots(int limit = 2);
  ConversionSlots(const ConversionSlots&) = delete;
  ConversionSlots& operator=(const ConversionSlots&) = delete;

  // At least 1; slots already held stay held.
  void SetLimit(int limit);
  int Limit() const;
  // A slot, waiting at most wait; an empty one when none came free in time.
  Slot Take(std::chrono::milliseconds wait);

 private:
  void Give();

  mutable std::mutex mutex_;
  std::condition_variable freed_;
  int limit_;
  int taken_ = 0;
};

}  // namespace vistrelon
