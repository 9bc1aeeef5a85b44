/*
 * Checks how dispatch_time shifts a time by a signed count of nanoseconds: first from a fixed
 * base, where the result is exact, then from the running clock, where the test can do no more than
 * set bounds.
 */
#include <gtest/gtest.h>

#include <limits>

#include "dispatch/dispatch.h"

namespace {

TEST(DispatchTime, OffsetsFromAGivenTime) {
  constexpr dispatch_time_t kBase = 5 * NSEC_PER_SEC;
  struct Case {
    const char* name;
    dispatch_time_t when;
    int64_t delta;
    dispatch_time_t expected;
  };
  // The base is 5 s, so going back 10 s would pass zero; the result is held at 1, because 0 is
  // DISPATCH_TIME_NOW.
  const Case kCases[] = {
      {"forward", kBase, 250, kBase + 250},
      {"no change", kBase, 0, kBase},
      {"back", kBase, -static_cast<int64_t>(NSEC_PER_SEC), kBase - NSEC_PER_SEC},
      {"back past the start stays in the past", kBase, -10 * static_cast<int64_t>(NSEC_PER_SEC), 1},
      {"forever stays forever", DISPATCH_TIME_FOREVER, -5, DISPATCH_TIME_FOREVER},
      {"overflow is forever", kBase, std::numeric_limits<int64_t>::max(), DISPATCH_TIME_FOREVER},
      {"most negative delta", kBase, std::numeric_limits<int64_t>::min(), 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dispatch_time(row.when, row.delta), row.expected);
  }
}

TEST(DispatchTime, NowIsTheMonotonicClock) {
  dispatch_time_t a = dispatch_time(DISPATCH_TIME_NOW, 0);
  dispatch_time_t b = dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(NSEC_PER_SEC));
  EXPECT_GT(a, DISPATCH_TIME_NOW);
  // b is taken after a, so the gap is one second plus the time between the calls.
  EXPECT_GE(b, a + NSEC_PER_SEC);
  EXPECT_LT(b, DISPATCH_TIME_FOREVER);
}

}  // namespace
