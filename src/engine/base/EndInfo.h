// How a camera connection ended, as its source says it.
#pragma once

#include <string>

namespace vistrelon {

// Why a connection ended. Only the ones the camera or the network caused are worth retrying.
enum class EndReason {
  None,          // has not ended
  Requested,     // the user or the program ended it (Disconnect, closing, leaving)
  NetworkError,  // refused, unreachable, reset, no answer to connect
  HttpStatus,    // an answer outside 200..299 other than 401 and 403
  AuthFailed,    // 401 or 403: a wrong password never fixes itself
  Silence,       // no data, or no complete picture, for the silence limit
  FrameLimit,    // more bytes than the frame limit without a complete picture
  AnswerEnded,   // the camera ended its answer and did not take the next request
  BadStream,     // the camera answered, but with nothing this program can show
  Fault,         // an unexpected failure inside the reader
};

struct EndInfo {
  EndReason reason = EndReason::None;
  int statusCode = 0;             // the last HTTP or RTSP status, 0 when none came
  std::string detail;             // the library's own words, for the log; never holds a password
  const char* protocol = "HTTP";  // whose status it is
};

}  // namespace vistrelon
