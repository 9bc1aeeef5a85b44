// The VOX stand-in as the tools see it: its own step, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/kit/script.h"
#include "hosts/vox/vox_host.h"
#include "vox_demo_session.h"

namespace vox {
namespace {

hosts::StepResult runQueues(hosts::HostApp& host, const std::vector<std::string>& args) {
  long n = 0;
  if (args.size() != 1 || !hosts::parseNumber(args[0], &n) || n < 1 || n > 100)
    return hosts::StepResult::failed("queues: give how many more queues, 1 to 100 (queues 1)");
  static_cast<VoxHost&>(host).addQueues(static_cast<int>(n));
  return hosts::StepResult::done();
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppStep kSteps[] = {
      {"queues", "queues N", "the app makes N more player queues (each through init)", &runQueues},
  };
  static const hosts::AppHost kHost =
      hosts::oneWayApp<VoxHost, registerClasses>(kDemoSession, kSteps);
  return kHost;
}

}  // namespace vox
