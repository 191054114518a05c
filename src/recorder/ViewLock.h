// A view taken by one recorder: an exclusive lock on a file of its own beside the camera
// database, which the operating system lets go when the recorder ends in any way, a kill
// included, so that a view is never recorded twice and never left to nobody.
#pragma once

#include <string>

namespace recorder {

class ViewLock {
 public:
  ViewLock() = default;
  ~ViewLock();
  ViewLock(ViewLock&& other) noexcept;
  ViewLock& operator=(ViewLock&& other) noexcept;
  ViewLock(const ViewLock&) = delete;
  ViewLock& operator=(const ViewLock&) = delete;

  // Takes the view's lock in the folder (created when missing) without waiting. False when
  // another recorder holds it (errorText empty) or the file cannot be made (errorText says
  // why, "ViewLock exception: ...").
  bool TryTake(const std::string& folder, const std::string& viewKey, std::string& errorText);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace recorder
