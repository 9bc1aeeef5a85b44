// `ondeck demo`: runs the product end to end and shows what the receiver got.
//
// Starts a private dbus-daemon when no session bus is set, ondeck-receiver
// writing artwork to OUT/artwork, and one ondeck-host per app; plays each
// app's built-in session (queue changes, then a skip and an update asked for
// through ondeck-post), prints the receiver's reports as a timeline, and stops
// every process it started, also on failure or Ctrl-C.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace demo {

struct DemoOptions {
  std::vector<std::string> apps;  // bundle identifiers; empty: every app with a session
  std::string out;                // output folder; empty: a new one under the temp folder
  std::string programs;           // folder of ondeck-receiver, ondeck-host, ondeck-post;
                                  // empty: this program's own folder
  std::chrono::milliseconds trackWait{5000};  // how long an expected track may take
  bool serve = false;      // serve the web view; keep the apps running until Ctrl-C
  std::string http = "0";  // where the web view listens ([ADDR:]PORT; 0: a free port)
};

// 0 when every expected upcoming track arrived and every app ended cleanly;
// 1 with what was missing (or which app did not end cleanly); 2
// when the demo could not run (a program missing, a bad option); 130 on Ctrl-C
// (with `serve`, Ctrl-C is how it ends: 0 when every track arrived).
int runDemo(const DemoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace demo
