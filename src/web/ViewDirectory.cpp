/*
 * Holds the recorder's published state behind one mutex. Each setter replaces its field under the
 * lock, and each getter returns a copy taken under it, so the server's thread never sees a
 * half-written list.
 */
#include "web/ViewDirectory.h"

namespace vistrelon::web {

void ViewDirectory::SetRecorder(std::string name, std::string recordingsRoot) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
  root_ = std::move(recordingsRoot);
}

void ViewDirectory::Publish(std::vector<WebView> views) {
  std::lock_guard lock(mutex_);
  views_ = std::move(views);
}

std::vector<WebView> ViewDirectory::Views() const {
  std::lock_guard lock(mutex_);
  return views_;
}

bool ViewDirectory::Find(const std::string& key, WebView& view) const {
  std::lock_guard lock(mutex_);
  for (const auto& v : views_)
    if (v.key == key) {
      view = v;
      return true;
    }
  return false;
}

std::shared_ptr<LiveChannel> ViewDirectory::Live(const std::string& key) {
  std::lock_guard lock(mutex_);
  // For a new key, operator[] inserts an empty pointer, so the first caller makes the channel and
  // every later caller gets that same one; nothing here ever removes an entry.
  auto& channel = live_[key];
  if (!channel) channel = std::make_shared<LiveChannel>();
  return channel;
}

std::string ViewDirectory::RecorderName() const {
  std::lock_guard lock(mutex_);
  return name_;
}

std::string ViewDirectory::RecordingsRoot() const {
  std::lock_guard lock(mutex_);
  return root_;
}

}  // namespace vistrelon::web
