#include "support/process/app_processes.h"

#include <pthread.h>
#include <sched.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <utility>

#include "support/process/program_path.h"

namespace process {
namespace {

std::vector<std::string> hostArgs(const std::string& bundle, const HostProcess::Options& o) {
  std::vector<std::string> args{"--app", bundle};
  if (!o.variant.empty()) args.insert(args.end(), {"--variant", o.variant});
  args.insert(args.end(), o.args.begin(), o.args.end());
  return args;
}

Child::Options withStdin(Child::Options o) {
  o.pipeStdin = true;
  o.pipeStdout = true;
  return o;
}

// The step as ondeck-host repeats it in its answer: without surrounding spaces.
std::string_view trimmed(std::string_view line) {
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

}  // namespace

HostProcess::HostProcess(std::string bundle, Options options)
    : bundle_(std::move(bundle)),
      child_(options.program.empty() ? programPath("ondeck-host") : options.program,
             hostArgs(bundle_, options), withStdin(std::move(options.child))) {
  Deadline deadline(options.readyWithin);
  const std::string ready = "ready " + bundle_;
  while (std::optional<std::string> line = child_.readLine(deadline)) {
    if (*line == ready) {
      ready_ = true;
      return;
    }
    printed_.push_back(*line);
    startOutput_.push_back(std::move(*line));
  }
}

HostProcess::Reply HostProcess::step(std::string_view line, Deadline deadline) {
  Reply reply;
  if (!child_.writeLine(line)) {
    reply.kind = Reply::Kind::kGone;
    return reply;
  }
  std::string said(trimmed(line));
  const std::string done = "done " + said, failed = "failed " + said;
  while (std::optional<std::string> out = child_.readLine(deadline)) {
    if (*out == done || *out == failed) {
      reply.kind = *out == done ? Reply::Kind::kDone : Reply::Kind::kFailed;
      return reply;
    }
    printed_.push_back(*out);
    reply.output.push_back(std::move(*out));
  }
  return reply;
}

bool HostProcess::said(std::string_view text, Deadline deadline) {
  for (const std::string& line : printed_) {
    if (line.find(text) != std::string::npos) return true;
  }
  while (std::optional<std::string> line = child_.readLine(deadline)) {
    printed_.push_back(std::move(*line));
    if (printed_.back().find(text) != std::string::npos) return true;
  }
  return false;
}

bool HostProcess::quit(Deadline deadline) {
  bool answered = step("quit", deadline).done();
  child_.closeStdin();
  return answered && child_.wait(deadline) == 0;
}

namespace {

// An event line: a JSON object; null for any other line.
nlohmann::json eventOf(const std::string& line) {
  nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
  return event.is_object() ? event : nlohmann::json();
}

}  // namespace

ReceiverProcess::ReceiverProcess(Options options)
    : child_(options.program.empty() ? programPath("ondeck-receiver") : options.program,
             std::move(options.args), std::move(options.child)) {
  Deadline deadline(options.readyWithin);
  while (std::optional<std::string> line = child_.readLine(deadline)) {
    nlohmann::json event = eventOf(*line);
    std::string kind = event.is_object() ? event.value("event", "") : "";
    if (kind == "ready") {
      ready_ = true;
      break;
    }
    if (kind == "http") webView_ = event.value("url", "");
    startOutput_.push_back(std::move(*line));
  }
  if (options.output != Output::kOnDemand) {
    reader_ = std::thread(&ReceiverProcess::readAlong, this, options.output == Output::kReadAlong);
  }
}

ReceiverProcess::~ReceiverProcess() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
}

int ReceiverProcess::port() const {
  size_t colon = webView_.rfind(':');
  if (colon == std::string::npos) return 0;
  int port = 0;
  for (size_t i = colon + 1;
       i < webView_.size() && std::isdigit(static_cast<unsigned char>(webView_[i])); ++i)
    port = port * 10 + (webView_[i] - '0');
  return port;
}

void ReceiverProcess::readAlong(bool keep) {
  // This thread is no part of what a caller pinned to one CPU measures (a
  // benchmark): it may run on any.
  cpu_set_t all;
  CPU_ZERO(&all);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
  pthread_setaffinity_np(pthread_self(), sizeof all, &all);
  while (!stop_) {
    Deadline soon(std::chrono::milliseconds(100));
    std::optional<std::string> line = child_.readLine(soon);
    if (!line && soon.passed()) continue;
    std::lock_guard lock(mutex_);
    if (!line) {
      ended_ = true;
      arrived_.notify_all();
      return;
    }
    if (keep) {
      lines_.push_back(std::move(*line));
      arrived_.notify_all();
    }
  }
}

std::optional<std::string> ReceiverProcess::nextLine(Deadline deadline) {
  if (!reader_.joinable()) return child_.readLine(deadline);
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_until(lock, deadline.at(), [&] { return !lines_.empty() || ended_; }) ||
      lines_.empty()) {
    return std::nullopt;
  }
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

nlohmann::json ReceiverProcess::next(Deadline deadline) {
  while (std::optional<std::string> line = nextLine(deadline)) {
    nlohmann::json event = eventOf(*line);
    if (event.is_object()) return event;
    std::lock_guard lock(mutex_);
    notes_.push_back(std::move(*line));
  }
  return nlohmann::json::object();
}

nlohmann::json ReceiverProcess::awaitEvent(const std::function<bool(const nlohmann::json&)>& match,
                                           Deadline deadline) {
  for (;;) {
    nlohmann::json event = next(deadline);
    if (event.empty() || match(event)) return event;
  }
}

nlohmann::json ReceiverProcess::awaitEvent(std::string_view kind, std::string_view app,
                                           std::string_view title, Deadline deadline) {
  return awaitEvent(
      [&](const nlohmann::json& e) {
        return e.value("event", "") == kind && (app.empty() || e.value("app", "") == app) &&
               (title.empty() || e.value("title", "") == title);
      },
      deadline);
}

nlohmann::json ReceiverProcess::nextOf(std::string_view app, Deadline deadline) {
  return awaitEvent([&](const nlohmann::json& e) { return e.value("app", "") == app; }, deadline);
}

bool ReceiverProcess::awaitNote(std::string_view text, Deadline deadline) {
  size_t looked = 0;  // the notes already looked at
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      for (; looked < notes_.size(); ++looked) {
        if (notes_[looked].find(text) != std::string::npos) return true;
      }
    }
    if (deadline.passed()) return false;
    // Reads a line at a time, so that each new note is looked at.
    std::optional<std::string> line = nextLine(deadline);
    if (!line) return false;
    if (eventOf(*line).is_object()) continue;
    std::lock_guard lock(mutex_);
    notes_.push_back(std::move(*line));
  }
}

std::vector<std::string> ReceiverProcess::notes() const {
  std::lock_guard lock(mutex_);
  return notes_;
}

}  // namespace process
