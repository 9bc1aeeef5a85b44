// The Anghami stand-in as the tools see it: how to build it, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "anghami_demo_session.h"
#include "hosts/anghami/anghami_host.h"

namespace anghami {
const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost = hosts::oneWayApp<AnghamiHost, registerClasses>(kDemoSession);
  return kHost;
}

}  // namespace anghami
