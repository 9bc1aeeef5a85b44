#include "tools/ondeck/demo.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/process/app_processes.h"
#include "support/process/child.h"
#include "support/process/private_bus.h"
#include "support/process/program_path.h"
#include "tools/ondeck/interruption.h"
#include "tools/ondeck/sessions.h"
#include "tools/ondeck/timeline.h"

namespace demo {
namespace {

namespace fs = std::filesystem;
using process::Child;
using process::Clock;
using process::PrivateBus;
using std::chrono::milliseconds;
using std::chrono::seconds;

// How long each kind of wait may take before the demo gives up on it.
constexpr seconds kStartTimeout{15};      // a program says it is ready
constexpr seconds kStepTimeout{10};       // a host carries out a step; ondeck-post returns
constexpr milliseconds kSettle{150};      // reports that a step may bring without being expected
constexpr milliseconds kStopGrace{2000};  // a program asked to end may take this long

// How the demo starts a program: its standard error goes to `log`, Ctrl-C
// reaches the demo only (which stops the program itself), and the program
// ends if the demo dies.
Child::Options childOptions(const std::string& log) {
  Child::Options o;
  o.stderrFile = log;
  o.pipeStdin = false;
  o.deathSignal = SIGTERM;
  o.newProcessGroup = true;
  o.stopGrace = kStopGrace;
  // The function itself is handed over, not its present value, so the flag can be asked again
  // during a wait.
  o.interrupted = interrupted;
  return o;
}

// An expected track that did not come within its wait, kept for the final report. A late arrival
// is still printed but does not remove the entry.
struct Missing {
  std::string app;
  std::string after;  // the action
  Expected expected;
};

class Demo {
 public:
  Demo(const DemoOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err), start_(Clock::now()) {}

  int run();

 private:
  bool prepare();
  bool startReceiver();
  bool startHost(const AppSession& session);
  // Quits the app's running host and checks that it ended cleanly.
  void endHost(const std::string& bundle);
  bool play(const AppSession& session);
  // Prints the receiver's reports until one matches `expected` (when given)
  // or the deadline passes; true when the expected one came.
  bool follow(const std::optional<Expected>& expected, Clock::time_point deadline);
  bool post(const char* what, const std::string& bundle);
  void line(const std::string& who, const std::string& what);
  // With --serve: says where the page is, then shows what the apps send
  // until Ctrl-C.
  void serve();
  void stopAll();

  DemoOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  Clock::time_point start_;
  std::string programs_;
  std::string logs_;
  std::unique_ptr<PrivateBus> bus_;
  std::unique_ptr<process::ReceiverProcess> receiver_;
  std::vector<const AppSession*> sessions_;                             // to play, in order
  std::map<std::string, std::unique_ptr<process::HostProcess>> hosts_;  // by bundle identifier
  std::map<std::string, const AppSession*> hostSession_;  // the session each host runs
  std::vector<Missing> missing_;
  std::vector<std::string> hostProblems_;  // an app that did not end cleanly
  // Counts the actions that expect a track. It is raised before the wait, so it includes the
  // missing ones.
  int expectedCount_ = 0;
  std::string webView_;  // the page's address, when the receiver serves one
};

void Demo::line(const std::string& who, const std::string& what) {
  double t = std::chrono::duration<double>(Clock::now() - start_).count();
  std::ostringstream s;
  s << "[" << std::fixed << std::setprecision(2) << std::setw(6) << t << "s] " << std::left
    << std::setw(9) << who << " " << what;
  out_ << s.str() << std::endl;
}

// Checks the app names and programs before it makes anything, then creates the folders and last of
// all the bus. A false return thus leaves no process behind, which is why run() may return at once
// without stopAll().
bool Demo::prepare() {
  for (const std::string& a : options_.apps) {
    bool known = false;
    for (const AppSession& s : builtInSessions()) known = known || s.bundle == a;
    if (!known) {
      err_ << "ondeck demo: no session for the app '" << a << "'; these have one:";
      std::string last;
      for (const AppSession& s : builtInSessions()) {
        // Leaves out a repeat only when it directly follows, so an app's sessions must stand next
        // to each other in the registry to be named once.
        if (s.bundle != last) err_ << " " << s.bundle;
        last = s.bundle;
      }
      err_ << "\n";
      return false;
    }
  }
  // The sessions of the apps asked for (every app by default), in the
  // registry's order; an app's sessions are played one launch after another.
  for (const AppSession& s : builtInSessions()) {
    bool asked = options_.apps.empty() || std::find(options_.apps.begin(), options_.apps.end(),
                                                    s.bundle) != options_.apps.end();
    if (asked) sessions_.push_back(&s);
  }

  programs_ = options_.programs.empty() ? process::programDirectory() : options_.programs;
  std::vector<std::string> absent;
  for (const char* p : {"ondeck-receiver", "ondeck-host", "ondeck-post"}) {
    // All three are tested before the message is written, so that it names every absent program at
    // once.
    if (::access((programs_ + "/" + p).c_str(), X_OK) != 0) absent.push_back(p);
  }
  if (!absent.empty()) {
    err_ << "ondeck demo: not found in " << programs_ << ":";
    for (const std::string& p : absent) err_ << " " << p;
    err_ << " (build them first)\n";
    return false;
  }

  std::error_code ec;
  if (options_.out.empty()) {
    // mkdtemp() replaces the six X's in place, so the pattern itself becomes the folder's name.
    std::string pattern = (fs::temp_directory_path(ec) / "ondeck-demo-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      err_ << "ondeck demo: cannot make an output folder under " << fs::temp_directory_path(ec)
           << "\n";
      return false;
    }
    options_.out = pattern;
  }
  options_.out = fs::absolute(options_.out, ec).string();
  logs_ = options_.out + "/logs";
  // The empty entry makes the output folder itself. A folder that already exists is no error, so a
  // run can use an earlier one again.
  for (const char* sub : {"", "/artwork", "/logs", "/device"}) {
    fs::create_directories(options_.out + sub, ec);
    if (ec) {
      err_ << "ondeck demo: cannot make " << options_.out + sub << ": " << ec.message() << "\n";
      return false;
    }
  }
  // The apps' device files (the preference file) live in the demo's own folder.
  if (!std::getenv("PLATFORM_ROOT"))
    ::setenv("PLATFORM_ROOT", (options_.out + "/device").c_str(), 1);

  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // An address that is set but empty counts as none. When there is one, bus_ stays null.
  if (!address || !*address) {
    PrivateBus::Options o;
    o.folder = options_.out + "/bus";
    o.logFile = o.folder + "/dbus-daemon.log";
    o.interrupted = interrupted;
    bus_ = std::make_unique<PrivateBus>(std::move(o));  // sets DBUS_SESSION_BUS_ADDRESS
    line("demo", "started a private session bus");
  }
  return true;
}

bool Demo::startReceiver() {
  Child::Options o = childOptions(logs_ + "/ondeck-receiver.log");
  std::vector<std::string> args{"--artwork-dir", options_.out + "/artwork"};
  if (options_.serve) args.insert(args.end(), {"--http", options_.http});
  receiver_ = std::make_unique<process::ReceiverProcess>(
      process::ReceiverProcess::Options{.args = args,
                                        .child = o,
                                        .program = programs_ + "/ondeck-receiver",
                                        .readyWithin = kStartTimeout});
  if (receiver_->ready()) {
    webView_ = receiver_->webView();
    line("receiver", "ready, artwork goes to " + options_.out + "/artwork");
    // Said before any app starts, so that the session can be watched live.
    if (!webView_.empty()) line("receiver", "the live page is on " + webView_);
    return true;
  }
  err_ << "ondeck demo: ondeck-receiver did not get ready (see " << o.stderrFile << ")\n";
  return false;
}

bool Demo::startHost(const AppSession& session) {
  Child::Options o = childOptions(logs_ + "/ondeck-host-" + session.bundle +
                                  (session.variant.empty() ? "" : "-" + session.variant) + ".log");
  auto host = std::make_unique<process::HostProcess>(
      session.bundle, process::HostProcess::Options{.variant = session.variant,
                                                    .child = o,
                                                    .program = programs_ + "/ondeck-host",
                                                    .readyWithin = kStartTimeout});
  if (host->ready()) {
    line(session.title(), "launched with the product injected");
    hosts_[session.bundle] = std::move(host);
    hostSession_[session.bundle] = &session;
    return true;
  }
  err_ << "ondeck demo: ondeck-host for " << session.bundle << " did not launch (see "
       << o.stderrFile << ")\n";
  return false;
}

bool Demo::follow(const std::optional<Expected>& expected, Clock::time_point deadline) {
  while (std::optional<std::string> l = receiver_->child().readLine(deadline)) {
    std::optional<Event> e = parseEvent(*l);
    if (!e) continue;
    line(e->app.empty() ? "receiver" : appName(e->app), describe(*e));
    if (expected && e->matches(*expected)) return true;
  }
  return false;
}

bool Demo::post(const char* what, const std::string& bundle) {
  Child::Options o = childOptions(logs_ + "/ondeck-post.log");
  o.pipeStdout = false;
  Child poster(programs_ + "/ondeck-post", {what, bundle}, o);
  auto deadline = Clock::now() + kStepTimeout;
  std::optional<int> status;
  // Waits in slices of 100 ms, so that Ctrl-C is noticed between them.
  while (!status && !interrupted() && Clock::now() < deadline) {
    status = poster.wait(std::min(deadline, Clock::now() + milliseconds(100)));
  }
  // An empty status does not equal 0, so a timeout falls through to the failures below.
  if (status == 0) return true;
  if (interrupted()) return false;
  err_ << "ondeck demo: ondeck-post " << what << " " << bundle << " failed (see " << o.stderrFile
       << ")\n";
  return false;
}

bool Demo::play(const AppSession& session) {
  if (hostSession_[session.bundle] != &session) {
    // Another launch of the app: the earlier one ends first, so that the
    // receiver's requests for the app reach only this one.
    endHost(session.bundle);
    if (!startHost(session)) return false;
  }
  process::HostProcess& host = *hosts_.at(session.bundle);
  using Action = hosts::DemoAction;
  for (const Action& action : session.actions) {
    if (interrupted()) return false;
    std::string said;
    switch (action.kind) {
      case Action::Kind::kStep: {
        said = action.step;
        line(session.title(), "> " + said);
        process::HostProcess::Reply reply = host.step(said, Clock::now() + kStepTimeout);
        if (reply.kind == process::HostProcess::Reply::Kind::kGone) {
          err_ << "ondeck demo: ondeck-host for " << session.bundle << " has gone\n";
          return false;
        }
        // What the step printed, shown as it is.
        for (const std::string& printed : reply.output) line(session.title(), "  " + printed);
        if (reply.kind == process::HostProcess::Reply::Kind::kNoReply) {
          err_ << "ondeck demo: ondeck-host for " << session.bundle << " did not carry out '"
               << said << "'\n";
          return false;
        }
        if (reply.kind == process::HostProcess::Reply::Kind::kFailed)
          line(session.title(), "  (the app could not do that)");
        break;
      }
      case Action::Kind::kSkip:
      case Action::Kind::kUpdate: {
        const char* what = action.kind == Action::Kind::kSkip ? "skip" : "update";
        said = std::string("ondeck-post ") + what;
        line("receiver",
             std::string("asks ") + session.title() +
                 (action.kind == Action::Kind::kSkip ? " to skip the upcoming track"
                                                     : " to send the upcoming track again"));
        if (!post(what, session.bundle)) return false;
        break;
      }
    }
    if (action.expects) {
      ++expectedCount_;
      Expected expected{session.bundle, action.expects->title, action.expects->subtitle,
                        action.expects->artwork};
      if (!follow(expected, Clock::now() + options_.trackWait)) {
        if (interrupted()) return false;
        missing_.push_back({session.title(), said, expected});
        line(session.title(), "(still waiting for \"" + action.expects->title + "\"; going on)");
      }
    } else {
      follow(std::nullopt, Clock::now() + kSettle);
    }
  }
  return true;
}

void Demo::endHost(const std::string& bundle) {
  auto it = hosts_.find(bundle);
  if (it == hosts_.end()) return;
  Child& host = it->second->child();
  host.writeLine("quit");
  host.closeStdin();
  std::optional<int> status = host.wait(Clock::now() + seconds(5));
  if (!status) {
    host.stop(milliseconds(2000));
    hostProblems_.push_back("ondeck-host for " + bundle + " did not end after quit");
  } else if (*status != 0) {
    hostProblems_.push_back("ondeck-host for " + bundle + " ended with status " +
                            std::to_string(*status));
  }
  hosts_.erase(it);
  hostSession_.erase(bundle);
}

void Demo::serve() {
  line("demo", "open " + webView_ + " to see the upcoming tracks; Ctrl-C ends the demo");
  while (!interrupted() && receiver_->child().running()) {
    follow(std::nullopt, Clock::now() + milliseconds(200));
  }
}

void Demo::stopAll() {
  for (auto& [bundle, host] : hosts_) {
    host->child().writeLine("quit");
    host->child().closeStdin();
  }
  for (auto& [bundle, host] : hosts_) {
    std::optional<int> status = host->child().wait(Clock::now() + seconds(5));
    if (!status) {
      host->child().stop(kStopGrace);
      hostProblems_.push_back("ondeck-host for " + bundle + " did not end after quit");
    } else if (*status != 0) {
      hostProblems_.push_back("ondeck-host for " + bundle + " ended with status " +
                              std::to_string(*status) + " (see " + logs_ + "/ondeck-host-" +
                              bundle + ".log)");
    }
  }
  hosts_.clear();
  if (receiver_) receiver_->child().stop(kStopGrace);
  receiver_.reset();
  bus_.reset();
}

int Demo::run() {
  installSignalHandlers();
  int code = 0;
  try {
    if (!prepare()) return 2;
    // From here on a failure only sets `code`, so that control still reaches stopAll(). The loops
    // below do nothing once it is not 0.
    if (!startReceiver()) code = 2;
    // Every app is launched at once, with its first session's variant.
    for (const AppSession* session : sessions_) {
      // An app with two sessions is started once here, with the first; play() starts it again for
      // the second.
      if (code == 0 && !hosts_.count(session->bundle) && !startHost(*session)) code = 2;
    }
    for (const AppSession* session : sessions_) {
      if (code != 0) break;
      // play() returns false both for Ctrl-C and for a host that failed; the flag tells them
      // apart, giving 130 or 2.
      if (!play(*session)) code = interrupted() ? 130 : 2;
    }
    // Reports still on their way.
    if (code == 0) follow(std::nullopt, Clock::now() + kSettle);
    if (code == 0 && options_.serve) serve();
  } catch (const std::exception& e) {
    err_ << "ondeck demo: " << e.what() << "\n";
    code = 2;
  }
  stopAll();
  // With --serve, Ctrl-C is the normal end, so code 0 goes on to the report. When it cut a session
  // short, code is already 130 and the run counts as interrupted.
  if (interrupted() && !(options_.serve && code == 0)) {
    err_ << "ondeck demo: interrupted; every program it started has been stopped\n";
    return 130;
  }
  if (code != 0) return code;
  out_ << "\n";
  for (const std::string& p : hostProblems_) out_ << "demo: " << p << "\n";
  if (missing_.empty() && hostProblems_.empty()) {
    out_ << "demo: all " << expectedCount_
         << " expected upcoming tracks arrived; artwork and logs in " << options_.out << "\n";
    return 0;
  }
  // All tracks came but a host ended badly, which alone is enough for 1.
  if (missing_.empty()) {
    out_ << "logs in " << logs_ << "\n";
    return 1;
  }
  out_ << "demo: " << missing_.size() << " of " << expectedCount_
       << " expected upcoming tracks did not arrive:\n";
  for (const Missing& m : missing_) {
    out_ << "  " << m.app << ": \"" << m.expected.title << "\" by " << m.expected.subtitle
         << (m.expected.artwork ? " with artwork" : "") << ", after '" << m.after << "'\n";
  }
  out_ << "logs in " << logs_ << "\n";
  return 1;
}

}  // namespace

int runDemo(const DemoOptions& options, std::ostream& out, std::ostream& err) {
  return Demo(options, out, err).run();
}

}  // namespace demo
