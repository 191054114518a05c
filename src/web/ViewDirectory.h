// What the page shows of each view, as the recorder last published it: the recorder writes it
// from its own thread, the web server reads a copy from its own; neither waits on the other for
// longer than a copy.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/live/ConversionSlots.h"
#include "engine/live/LiveChannel.h"

namespace vistrelon::web {

struct WebView {
  std::string key;
  std::string description;
  // "recording", "reconnecting", "refused", "disk full", "not recorded", "live only" or
  // "recorded by NAME".
  std::string state;
  bool secondStream = false;
  int width = 0;
  int height = 0;
  double framesPerSecond = 0;
};

class ViewDirectory {
 public:
  void SetRecorder(std::string name, std::string recordingsRoot);
  // The whole list, replacing the one before (in the order the page shows it).
  void Publish(std::vector<WebView> views);

  std::vector<WebView> Views() const;
  // The view's published entry; false when the directory has none of that key.
  bool Find(const std::string& key, WebView& view) const;
  // The live stream of a view, made on first use: the recorder feeds it, the page reads it.
  std::shared_ptr<LiveChannel> Live(const std::string& key);
  // The limit of pictures decoded for the page at a time, shared by the recorder's live
  // pictures and the server's snapshots.
  std::shared_ptr<ConversionSlots> Conversions() const { return conversions_; }
  std::string RecorderName() const;
  std::string RecordingsRoot() const;

 private:
  mutable std::mutex mutex_;
  std::string name_;
  std::string root_;
  std::vector<WebView> views_;
  std::map<std::string, std::shared_ptr<LiveChannel>> live_;
  const std::shared_ptr<ConversionSlots> conversions_ = std::make_shared<ConversionSlots>();
};

}  // namespace vistrelon::web
