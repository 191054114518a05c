/*
 * Holds a view's lock as an open descriptor carrying an exclusive flock, where fd_ of -1 means not
 * held. A move hands the descriptor over and leaves the source at -1, so only one object closes
 * it.
 */
#include "recorder/ViewLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "services/Utilities.h"

namespace recorder {

ViewLock::~ViewLock() {
  Release();
}

ViewLock::ViewLock(ViewLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ViewLock& ViewLock::operator=(ViewLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void ViewLock::Release() {
  if (fd_ < 0) return;
  // Closing the file lets the lock go; the file stays for the next recorder.
  ::close(fd_);
  fd_ = -1;
}

bool ViewLock::TryTake(const std::string& folder, const std::string& viewKey,
                       std::string& errorText) {
  errorText.clear();
  // A lock held before is dropped first, even when this attempt fails.
  Release();
  std::string created;
  if (!vistrelon::DirectoryCreate(folder, created)) {
    errorText = "ViewLock exception: " + created;
    return false;
  }
  const std::string path = vistrelon::SetTrailingBackslash(true, folder) + viewKey + ".lock";
  // O_NOFOLLOW refuses a symlink at the path. O_CLOEXEC keeps started programs from inheriting the
  // descriptor and so the lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    errorText = "ViewLock exception: " + path + ": " + vistrelon::SystemErrorText(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    // EWOULDBLOCK means another holder, and errorText stays empty to set that apart from a real
    // error.
    if (error != EWOULDBLOCK)
      errorText = "ViewLock exception: " + path + ": " + vistrelon::SystemErrorText(error);
    return false;
  }
  fd_ = fd;
  return true;
}

}  // namespace recorder
