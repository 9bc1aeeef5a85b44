// The SoundCloud stand-in as the tools see it: how to build it, and the
// demo's listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/soundcloud/soundcloud_host.h"
#include "soundcloud_demo_session.h"

namespace soundcloud {
const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost =
      hosts::oneWayApp<SoundCloudHost, registerClasses>(kDemoSession);
  return kHost;
}

}  // namespace soundcloud
