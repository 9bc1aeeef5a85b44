// The TIDAL stand-in as the tools see it: how to build it, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/tidal/tidal_host.h"
#include "tidal_demo_session.h"

namespace tidal {
const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost = hosts::oneWayApp<TidalHost, registerClasses>(kDemoSession);
  return kHost;
}

}  // namespace tidal
