// A point in time by which a wait gives up, given either as that point or as
// a span from now:
//
//   child.readLine(5s);                          // within five seconds of now
//   auto deadline = process::Clock::now() + 15s;
//   while (auto line = child.readLine(deadline)) ...   // one deadline for many reads
#pragma once

#include <algorithm>
#include <chrono>

namespace process {

using Clock = std::chrono::steady_clock;

class Deadline {
 public:
  // Implicit on purpose: every wait takes either form.
  Deadline(Clock::time_point at) : at_(at) {}  // NOLINT(google-explicit-constructor)
  template <class Rep, class Period>
  Deadline(std::chrono::duration<Rep, Period> within)  // NOLINT(google-explicit-constructor)
      : at_(Clock::now() + std::chrono::duration_cast<Clock::duration>(within)) {}

  Clock::time_point at() const { return at_; }
  // What is left of it, rounded up to whole milliseconds; zero once it has passed.
  std::chrono::milliseconds left() const {
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()),
                    std::chrono::milliseconds(0));
  }
  bool passed() const { return Clock::now() >= at_; }

 private:
  Clock::time_point at_;
};

}  // namespace process
