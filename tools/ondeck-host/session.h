// One simulated app's listening session: steps read line by line (from a
// script or standard input) and carried out on the app's main thread.
//
//   Session session(*app, std::cout, std::cerr);
//   session.run(std::cin);        // returns at the end of input or at `quit`
//
// Output, one line each: "ready BUNDLE" once the app has launched (printed by
// the caller), "done STEP" after each step carried out, "failed STEP" after
// an app action that the app could not do, the queue for `show`. The reason
// for a failure, or for a line that does not parse, goes to the error stream
// as "ondeck-host: line N: MESSAGE", and the session goes on (except after a
// line too long to be a step, where it stops).
//
// Threading: run() reads on the calling thread and hands each app action to
// the main queue, waiting until it has been carried out; `wait` pauses the
// reading, not the app.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <span>

#include "hosts/kit/app_host.h"
#include "hosts/kit/host_app.h"

namespace ondeck_host {

class Session {
 public:
  // appSteps: the app's own steps, beside the common ones.
  Session(hosts::HostApp& app, std::span<const hosts::AppStep> appSteps, std::ostream& out,
          std::ostream& err)
      : app_(app), appSteps_(appSteps), out_(out), err_(err) {}
  // The longest line a session reads.
  static constexpr size_t kMaxLineBytes = 64 * 1024;

  // Plays every line of `in`; returns at its end or at `quit` (true), or at a
  // line longer than kMaxLineBytes, which it reports (false).
  bool run(std::istream& in);

 private:
  hosts::HostApp& app_;
  std::span<const hosts::AppStep> appSteps_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace ondeck_host
