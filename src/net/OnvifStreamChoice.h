// Which of a device's profiles give a view its main and its second stream.
#pragma once

#include <string>
#include <vector>

namespace vistrelon {

struct OnvifStream {
  std::string profileToken;
  int width = 0;
  int height = 0;
  std::string uri;  // the RTSP address the device states, without login
};

class OnvifStreamChoice {
 public:
  // The main stream is the largest picture (the first of equal ones); the second is the largest
  // strictly smaller picture at another address: a profile of the same size, or one streaming
  // at the main stream's address, is not a second stream. False when no stream has an address.
  bool Choose(const std::vector<OnvifStream>& streams);

  const OnvifStream& Main() const { return main_; }
  bool HasSecond() const { return hasSecond_; }
  const OnvifStream& Second() const { return second_; }

 private:
  OnvifStream main_;
  OnvifStream second_;
  bool hasSecond_ = false;
};

}  // namespace vistrelon
