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
//   platform::Result<std::vector<hosts::DemoSession>> script = hosts::readDemoScript(text);
//   if (!script) report(script.error().reason);    // "line 4: usage: play N"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "hosts/kit/app_host.h"

namespace hosts {

// The sessions of a script, or what is wrong with its first faulty line
// ("line N: ...").
platform::Result<std::vector<DemoSession>> readDemoScript(std::string_view text);

}  // namespace hosts
