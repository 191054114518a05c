// The thread that made an object, for an object that is handed no owner thread (a segment's
// recorder belongs to its view's): it answers IsCurrent as an OwnerThread does, so that
// VISTRELON_ASSERT_OWNER_THREAD checks it the same way.
#pragma once

#include <thread>

namespace vistrelon {

class CreatingThread {
 public:
  bool IsCurrent() const { return std::this_thread::get_id() == id_; }

 private:
  std::thread::id id_ = std::this_thread::get_id();
};

}  // namespace vistrelon
