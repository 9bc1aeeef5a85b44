// The VOX stand-in as the tools see it: its own step, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/kit/script.h"
#include "hosts/vox/vox_host.h"

namespace vox {
namespace {

hosts::StepResult runQueues(hosts::HostApp& host, const std::vector<std::string>& args) {
  long n = 0;
  if (args.size() != 1 || !hosts::parseNumber(args[0], &n) || n < 1 || n > 100)
    return hosts::StepResult::failed("queues: give how many more queues, 1 to 100 (queues 1)");
  static_cast<VoxHost&>(host).addQueues(static_cast<int>(n));
  return hosts::StepResult::done();
}

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // VOX tells of every change of its queue and sends each time, every track
  // marked skipable; a skip removes the next item, and the queue's change
  // brings the new one.
  return {{"",
           {
               DemoAction::line("enqueue \"Teardrop\" \"Massive Attack\"",
                                next("Teardrop", "Massive Attack")),
               DemoAction::line("enqueue \"Glory Box\" Portishead"),
               DemoAction::line("enqueue \"Hyperballad\" Björk"),
               DemoAction::line("enqueue \"Unfinished Sympathy\" \"Massive Attack\""),
               DemoAction::line("play 0", next("Glory Box", "Portishead")),
               DemoAction::line("next", next("Hyperballad", "Björk")),
               DemoAction::skip(next("Unfinished Sympathy", "Massive Attack")),
               DemoAction::update(next("Unfinished Sympathy", "Massive Attack")),
           }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"queues", "queues N", "the app makes N more player queues (each through init)", &runQueues},
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<VoxHost, registerClasses>(&demoSessions, kSteps);
  return kHost;
}

}  // namespace vox
