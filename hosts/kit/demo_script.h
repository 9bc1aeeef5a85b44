// The demo's listening sessions on an app, written as a script in the step
// language of ondeck-host (hosts/kit/script.h), one action per line, with the
// upcoming track the receiver should then get after "=>":
//
//   # Anghami tells of a change of current song.
//   enqueue "Ya Habibi" "Rashed Al-Majed"
//   enqueue "Lamma Bada Yatathanna" Fairuz
//   play 0                        => "Lamma Bada Yatathanna" Fairuz
//   ondeck-post skip
//   ondeck-post update            => "Ya Habibi" "Rashed Al-Majed"
//   session coordinator           # a new launch of the app, as that variant
//   ...
//
// A line is a step for the app's ondeck-host, or `ondeck-post skip` /
// `ondeck-post update` (the receiver asks the app to skip the upcoming
// track, or to send it again), or `session [VARIANT]`, which starts the next
// session (a new launch of the app; no variant: its default). The lines
// before the first `session` line belong to a session of the default
// variant. "=> TITLE SUBTITLE" names the upcoming track the action brings;
// "no-artwork" after it says the track comes without a picture. Empty lines
// and lines starting with # do nothing.
//
//   hosts::DemoScript script = hosts::readDemoScript(text);
//   if (!script.error.empty()) report(script.error);    // "line 4: usage: play N"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hosts/kit/app_host.h"

namespace hosts {

struct DemoScript {
  std::vector<DemoSession> sessions;
  std::string error;  // what is wrong with the first faulty line ("line N: ..."); empty if none
};

DemoScript readDemoScript(std::string_view text);

}  // namespace hosts
