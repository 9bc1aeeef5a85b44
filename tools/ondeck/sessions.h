// The demo's listening sessions: each served app's, as its host stand-in
// gives them (hosts/<id>/), in the registry's order.
#pragma once

#include <string>
#include <vector>

#include "hosts/kit/app_host.h"

namespace demo {

struct AppSession {
  std::string bundle;   // e.g. "com.spotify.client"
  std::string name;     // e.g. "Spotify"
  std::string variant;  // the app's --variant; empty: its default
  std::vector<hosts::DemoAction> actions;

  // "Apple Music" or, for a variant, "Apple Music (coordinator)".
  std::string title() const { return variant.empty() ? name : name + " (" + variant + ")"; }
};

// Every session of every served app. Throws std::logic_error when an app's
// demo.session does not read (the test of the sessions reads every one).
const std::vector<AppSession>& builtInSessions();
// The app's display name ("Spotify"), or the identifier itself.
std::string appName(const std::string& bundle);

}  // namespace demo
