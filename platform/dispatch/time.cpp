// Points in time on the monotonic clock.
#include <limits>

#include "dispatch/dispatch.h"

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta) {
  if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
  if (when == DISPATCH_TIME_NOW) {
    when = static_cast<dispatch_time_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
  }
  if (delta >= 0) {
    uint64_t d = static_cast<uint64_t>(delta);
    // Past the largest time the clock can hold, it is forever.
    constexpr uint64_t kLatest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (when > kLatest || d > kLatest - when) return DISPATCH_TIME_FOREVER;
    return when + d;
  }
  uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
  return back >= when ? 1 : when - back;  // 0 would read as "now"
}
