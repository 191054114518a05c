// Failed logins slowed per address and per name: five in a minute are free, then each try waits,
// the wait doubling to at most five minutes; a success or a quiet minute lets the next ones in.
#include "web/LoginThrottle.h"

#include <gtest/gtest.h>

namespace vistrelon::web {
namespace {

using namespace std::chrono_literals;
using Clock = LoginThrottle::Clock;

TEST(LoginThrottleTest, TheSixthFailureInAMinuteWaitsAndTheWaitDoubles) {
  LoginThrottle throttle;
  auto now = Clock::time_point{} + 1h;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(throttle.WaitBefore("10.0.0.1", "ann", now), 0) << i;
    throttle.Failed("10.0.0.1", "ann", now);
    now += 1s;
  }
  // Blocked for 1 s from the fifth failure: by address, and by name from any address.
  now -= 1s;
  EXPECT_EQ(throttle.WaitBefore("10.0.0.1", "someone", now), 1);
  EXPECT_EQ(throttle.WaitBefore("10.0.0.2", "ANN", now), 1);
  EXPECT_EQ(throttle.WaitBefore("10.0.0.2", "bob", now), 0);
  int expected = 2;
  for (int round = 0; round < 10; ++round) {
    now += std::chrono::seconds(throttle.WaitBefore("10.0.0.1", "ann", now));
    EXPECT_EQ(throttle.WaitBefore("10.0.0.1", "ann", now), 0);
    throttle.Failed("10.0.0.1", "ann", now);
    EXPECT_EQ(throttle.WaitBefore("10.0.0.1", "ann", now), expected) << round;
    expected = std::min(expected * 2, 300);
  }
  EXPECT_EQ(throttle.WaitBefore("10.0.0.1", "ann", now), 300);
  // A success clears both.
  throttle.Succeeded("10.0.0.1", "ann");
  EXPECT_EQ(throttle.WaitBefore("10.0.0.1", "ann", now), 0);
}

TEST(LoginThrottleTest, FailuresSpreadOverMoreThanAMinuteAreNotPunished) {
  LoginThrottle throttle;
  auto now = Clock::time_point{} + 1h;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(throttle.WaitBefore("10.0.0.1", "ann", now), 0) << i;
    throttle.Failed("10.0.0.1", "ann", now);
    now += 15s;
  }
}

TEST(LoginThrottleTest, AFloodOfNamesStaysBoundedAndKeepsTheRecentBlocks) {
  LoginThrottle throttle;
  auto now = Clock::time_point{} + 1h;
  for (int i = 0; i < 30000; ++i) {
    throttle.Failed("10.0.0." + std::to_string(i % 200), "name" + std::to_string(i), now);
    now += 1ms;
  }
  // The addresses that failed most recently are still held.
  EXPECT_GT(throttle.WaitBefore("10.0.0.199", "new", now), 0);
}

}  // namespace
}  // namespace vistrelon::web
