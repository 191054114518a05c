/*
 * Keeps the show and restore hooks in atomics. Each guard calls show when built and, only if show
 * was installed then, calls on destruction the restore hook loaded at that moment.
 */
#include "services/BusyCursor.h"

#include <atomic>

namespace vistrelon {

namespace {
std::atomic<BusyCursorHook> g_show{nullptr};
std::atomic<BusyCursorHook> g_restore{nullptr};
}  // namespace

void SetBusyCursorHooks(BusyCursorHook show, BusyCursorHook restore) {
  g_show = show;
  g_restore = restore;
}

BusyCursor::BusyCursor() {
  if (auto show = g_show.load()) {
    show();
    // Taken at construction, so a guard built without hooks restores nothing even if hooks are
    // installed later.
    restore_ = g_restore.load();
  }
}

BusyCursor::~BusyCursor() {
  if (restore_) restore_();
}

}  // namespace vistrelon
