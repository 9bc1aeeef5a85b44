// The project's own programs as our tools, tests and benchmarks drive them:
// ondeck-host for one simulated app, and ondeck-receiver. Each is a Child
// (see child.h) that has said it is ready, or that failed to, within its
// start deadline.
//
//   process::HostProcess host("com.spotify.client", {.child = {.env = {"PLATFORM_ROOT=/tmp/x"}}});
//   if (!host.ready()) ...                     // no "ready BUNDLE" within the deadline
//   process::HostProcess::Reply r = host.step("enqueue A B", 10s);
//   if (r.kind == process::HostProcess::Reply::Kind::kDone) ...
//
//   process::ReceiverProcess receiver({.args = {"--http", "0"}});
//   if (receiver.ready()) use(receiver.webView());    // the page's address, with --http
//   std::optional<std::string> event = receiver.child().readLine(5s);
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/process/child.h"
#include "support/process/deadline.h"

namespace process {

// How long a program may take to say it is ready, unless told otherwise.
inline constexpr std::chrono::seconds kReadyWithin{15};

class HostProcess {
 public:
  struct Options {
    std::string variant = {};            // --variant; empty: the app's default
    std::vector<std::string> args = {};  // more arguments after --app and --variant
    Child::Options child = {};           // its environment, standard error...; stdin is piped
    std::string program = {};            // empty: ondeck-host beside the running program
    std::chrono::milliseconds readyWithin = kReadyWithin;
  };
  // What ondeck-host answered to a step.
  struct Reply {
    enum class Kind {
      kDone,     // "done STEP"
      kFailed,   // "failed STEP": the app could not do it
      kNoReply,  // neither before the deadline, or its output ended
      kGone,     // the step could not be written: the program closed its input
    };
    Kind kind = Kind::kNoReply;
    std::vector<std::string> output;  // the lines it printed before its answer
    bool done() const { return kind == Kind::kDone; }
  };

  // Starts ondeck-host --app BUNDLE and reads until it says "ready BUNDLE".
  // Throws std::runtime_error if the program cannot be started.
  explicit HostProcess(std::string bundle) : HostProcess(std::move(bundle), Options{}) {}
  HostProcess(std::string bundle, Options options);

  // Whether it said "ready BUNDLE" in time.
  bool ready() const { return ready_; }
  const std::string& bundle() const { return bundle_; }
  // What it printed before "ready BUNDLE" (or before giving up).
  const std::vector<std::string>& startOutput() const { return startOutput_; }

  // Writes one step and reads until ondeck-host answers it ("done STEP" or
  // "failed STEP", the step as written less its surrounding spaces).
  Reply step(std::string_view line, Deadline deadline);
  // Ends the session with `quit`; true when the program then exits with 0.
  bool quit(Deadline deadline);

  Child& child() { return child_; }

 private:
  std::string bundle_;
  Child child_;
  bool ready_ = false;
  std::vector<std::string> startOutput_;
};

class ReceiverProcess {
 public:
  struct Options {
    std::vector<std::string> args = {};  // its arguments (--http, --mpris, --artwork-dir ...)
    Child::Options child = {};           // its environment, standard error...
    std::string program = {};            // empty: ondeck-receiver beside the running program
    std::chrono::milliseconds readyWithin = kReadyWithin;
  };

  // Starts ondeck-receiver and reads until its {"event":"ready"} line.
  // Throws std::runtime_error if the program cannot be started.
  ReceiverProcess() : ReceiverProcess(Options{}) {}
  explicit ReceiverProcess(Options options);

  bool ready() const { return ready_; }
  // The web view's address, from its "http" event (with --http); empty without.
  const std::string& webView() const { return webView_; }
  // What it printed before it was ready (or before giving up).
  const std::vector<std::string>& startOutput() const { return startOutput_; }

  Child& child() { return child_; }

 private:
  Child child_;
  bool ready_ = false;
  std::string webView_;
  std::vector<std::string> startOutput_;
};

}  // namespace process
