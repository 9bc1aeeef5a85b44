// The project's own programs as our tools, tests and benchmarks drive them:
// ondeck-host for one simulated app, and ondeck-receiver. Each is a Child
// (see child.h) that has said it is ready, or that failed to, within its
// start deadline.
//
//   process::HostProcess host("com.spotify.client", {.child = {.env = {"PLATFORM_ROOT=/tmp/x"}}});
//   if (!host.ready()) ...                     // no "ready BUNDLE" within the deadline
//   process::HostProcess::Reply r = host.step("enqueue A B", 10s);
//   if (r.kind == process::HostProcess::Reply::Kind::kDone) ...
//   if (host.said("again", 20s)) ...          // a line it printed, before or within 20 s
//
//   process::ReceiverProcess receiver({.args = {"--http", "0"}});
//   if (receiver.ready()) use(receiver.webView());    // the page's address, with --http
//   nlohmann::json event = receiver.nextOf("com.spotify.client", 5s);
//   nlohmann::json track = receiver.awaitEvent("next", "com.spotify.client", "Beta");
//
// A receiver started with Output::kReadAlong has its output read all along
// on a thread of its own, so that it never waits for a caller busy
// elsewhere; with Output::kDiscard what it prints is read and dropped.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/process/child.h"
#include "support/process/deadline.h"

namespace process {

// How long a program may take to say it is ready, unless told otherwise.
inline constexpr std::chrono::seconds kReadyWithin{15};
// How long a wait for a step's answer or an event lasts, unless told otherwise.
inline constexpr std::chrono::seconds kAnswerWithin{20};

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
  Reply step(std::string_view line, Deadline deadline = kAnswerWithin);
  // Whether a line it printed so far holds `text`; if none did, reads on
  // until one does or the deadline passes (none given: does not read on).
  bool said(std::string_view text, Deadline deadline = Clock::now());
  // Ends the session with `quit`; true when the program then exits with 0.
  bool quit(Deadline deadline = kAnswerWithin);

  Child& child() { return child_; }
  pid_t pid() const { return child_.pid(); }

 private:
  std::string bundle_;
  Child child_;
  bool ready_ = false;
  std::vector<std::string> startOutput_;
  std::vector<std::string> printed_;  // every line it printed but the answers to steps
};

class ReceiverProcess {
 public:
  // What becomes of what it prints once it is ready.
  enum class Output {
    kOnDemand,   // read by the caller's waits (next, nextOf ...) or through child()
    kReadAlong,  // read all along on a thread and kept for the caller's waits
    kDiscard,    // read all along on a thread and dropped
  };
  struct Options {
    std::vector<std::string> args = {};  // its arguments (--http, --mpris, --artwork-dir ...)
    Child::Options child = {};           // its environment, standard error...
    std::string program = {};            // empty: ondeck-receiver beside the running program
    std::chrono::milliseconds readyWithin = kReadyWithin;
    Output output = Output::kOnDemand;
  };

  // Starts ondeck-receiver and reads until its {"event":"ready"} line.
  // Throws std::runtime_error if the program cannot be started.
  ReceiverProcess() : ReceiverProcess(Options{}) {}
  explicit ReceiverProcess(Options options);
  ~ReceiverProcess();

  bool ready() const { return ready_; }
  // The web view's address, from its "http" event (with --http); empty without.
  const std::string& webView() const { return webView_; }
  // The web view's port; 0 without one.
  int port() const;
  // What it printed before it was ready (or before giving up).
  const std::vector<std::string>& startOutput() const { return startOutput_; }

  // The next event it prints (a line holding a JSON object); an empty
  // object when none comes before the deadline. Any other line it prints
  // (a note on its standard error, when merged) is kept in notes().
  nlohmann::json next(Deadline deadline = kAnswerWithin);
  // The first event for which `match` holds, passing over the others; an
  // empty object when none comes before the deadline.
  nlohmann::json awaitEvent(const std::function<bool(const nlohmann::json&)>& match,
                            Deadline deadline = kAnswerWithin);
  // The first event of this kind ("next", "none", "closed" ...) about `app`
  // and, when one is given, with this title; an empty app stands for any.
  nlohmann::json awaitEvent(std::string_view kind, std::string_view app,
                            std::string_view title = {}, Deadline deadline = kAnswerWithin);
  // The first event about `app` (whose "app" it is).
  nlohmann::json nextOf(std::string_view app, Deadline deadline = kAnswerWithin);
  // Whether a note kept so far holds `text`; if none does, reads on (and
  // passes over events) until one does or the deadline passes.
  bool awaitNote(std::string_view text, Deadline deadline = kAnswerWithin);
  // The lines it printed since it was ready that were not events.
  std::vector<std::string> notes() const;

  // Its output is for the caller to read only with Output::kOnDemand; its
  // other calls (wait, kill, writeLine ...) are the caller's with any.
  Child& child() { return child_; }
  pid_t pid() const { return child_.pid(); }

 private:
  // The next line it printed: from the pipe, or from what the reader kept.
  std::optional<std::string> nextLine(Deadline deadline);
  void readAlong(bool keep);

  Child child_;
  bool ready_ = false;
  std::string webView_;
  std::vector<std::string> startOutput_;
  mutable std::mutex mutex_;
  std::vector<std::string> notes_;  // guarded by mutex_
  std::deque<std::string> lines_;   // read by the reader, not yet taken; guarded by mutex_
  bool ended_ = false;              // the reader saw its output end; guarded by mutex_
  std::condition_variable arrived_;
  std::atomic<bool> stop_{false};
  std::thread reader_;  // with kReadAlong or kDiscard, the only reader of child_'s output
};

}  // namespace process
