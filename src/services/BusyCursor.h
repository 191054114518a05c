// The hourglass shown while a blocking operation runs. The window layer installs the hooks
// (an override cursor); without them the guard does nothing.
#pragma once

namespace vistrelon {

using BusyCursorHook = void (*)();

void SetBusyCursorHooks(BusyCursorHook show, BusyCursorHook restore);

// Shows the busy cursor for its lifetime; nests.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  BusyCursorHook restore_ = nullptr;
};

}  // namespace vistrelon
