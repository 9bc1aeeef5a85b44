#include "support/process/app_processes.h"

#include <nlohmann/json.hpp>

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
    reply.output.push_back(std::move(*out));
  }
  return reply;
}

bool HostProcess::quit(Deadline deadline) {
  bool answered = step("quit", deadline).done();
  child_.closeStdin();
  return answered && child_.wait(deadline) == 0;
}

ReceiverProcess::ReceiverProcess(Options options)
    : child_(options.program.empty() ? programPath("ondeck-receiver") : options.program,
             std::move(options.args), std::move(options.child)) {
  Deadline deadline(options.readyWithin);
  while (std::optional<std::string> line = child_.readLine(deadline)) {
    nlohmann::json event = nlohmann::json::parse(*line, nullptr, false);
    std::string kind = event.is_object() ? event.value("event", "") : "";
    if (kind == "ready") {
      ready_ = true;
      return;
    }
    if (kind == "http") webView_ = event.value("url", "");
    startOutput_.push_back(std::move(*line));
  }
}

}  // namespace process
