#include "engine/session/EndReasonText.h"

#include <gtest/gtest.h>

namespace vistrelon {
namespace {

TEST(EndReasonText, WhatTheToolSaysEndedAConnection) {
  const struct {
    EndInfo end;
    const char* text;
  } cases[] = {
      {{EndReason::Requested, 200, ""}, "ended on request"},
      {{EndReason::NetworkError, 0, "Couldn't connect to server"},
       "network error: Couldn't connect to server"},
      {{EndReason::HttpStatus, 404, "HTTP status 404"}, "HTTP status 404"},
      {{EndReason::AuthFailed, 401, "HTTP status 401"},
       "HTTP status 401: wrong user name or password"},
      {{EndReason::HttpStatus, 454, "", "RTSP"}, "RTSP status 454"},
      {{EndReason::AuthFailed, 401, "", "RTSP"}, "RTSP status 401: wrong user name or password"},
      {{EndReason::Silence, 200, "no complete picture for 30 s"},
       "silence limit: no complete picture for 30 s"},
      {{EndReason::FrameLimit, 200, "16777216 bytes without a complete picture"},
       "frame limit: 16777216 bytes without a complete picture"},
      {{EndReason::BadStream, 200, "answers without a complete picture for 30 s"},
       "not a camera picture: answers without a complete picture for 30 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(EndReasonText(c.end), c.text);
}

}  // namespace
}  // namespace vistrelon
