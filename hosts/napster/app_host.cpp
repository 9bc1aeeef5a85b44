// The Napster stand-in as the tools see it: how to build it, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/napster/napster_host.h"
#include "napster_demo_session.h"

namespace napster {
const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost = hosts::oneWayApp<NapsterHost, registerClasses>(kDemoSession);
  return kHost;
}

}  // namespace napster
