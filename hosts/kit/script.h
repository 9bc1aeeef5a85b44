// The steps of a listening session, one per line, as ondeck-host reads them:
//
//   enqueue "Blue in Green" "Miles Davis"   add a track at the end of the queue
//   insert 2 TITLE ARTIST                   add a track at index 2
//   upnext TITLE ARTIST                     "add to queue" (where the app has it)
//   play N | next | previous                change the current track
//   move A B | remove N                     queue edits by index
//   shuffle on|off
//   artwork ok|nil|fail|never               what the image loader does from now on
//   NAME ARGS...                            a step of the app's own (its --help lists them)
//   wait MS | show | quit
//
// Words are separated by spaces; a word with spaces goes in double quotes
// (\" and \\ inside them). A line that is empty or starts with # does nothing.
//
//   platform::Result<hosts::Step> p = hosts::parseStep(line);
//   if (!p) report(p.error().reason);
//   else if (p->kind is an app action) hosts::runStep(app, *p);
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"
#include "hosts/kit/app_host.h"
#include "hosts/kit/host_app.h"

namespace hosts {

struct Step {
  enum class Kind {
    kNothing,  // an empty line or a comment
    kEnqueue,
    kInsert,
    kQueueNext,
    kPlay,
    kNext,
    kPrevious,
    kMove,
    kRemove,
    kShuffle,
    kArtwork,  // the app's image loader mode
    kAppStep,  // a step of the app's own: the words, carried out by the app's AppStep
    kWait,     // pause the session (handled by the runner of the script)
    kShow,     // print the queue (handled by the runner of the script)
    kQuit,     // end the session
  };
  Kind kind = Kind::kNothing;
  long first = 0;   // index, or the source index of a move
  long second = 0;  // the destination index of a move
  TrackInfo track;  // for enqueue, insert, upnext
  bool on = false;  // for shuffle
  ArtworkMode artwork = ArtworkMode::kOk;
  std::chrono::milliseconds wait{0};
  std::vector<std::string> words;  // for kAppStep: the step's name, then its arguments
};

// Splits a line into words (see above); fails on an unterminated quote.
platform::Result<std::vector<std::string>> splitWords(std::string_view line);
// The step of a line, or what is wrong with the line, for the user.
platform::Result<Step> parseStep(std::string_view line);
// Carries out an app action (enqueue to artwork, or one of `appSteps`)
// through the app's driver; a step the app does not have fails, saying so.
StepResult runStep(HostApp& app, const Step& step, std::span<const AppStep> appSteps = {});
// The common steps, one per line, for --help.
std::string commonStepsHelp();
// The app's own steps, one per line, for --help; empty when it has none.
std::string appStepsHelp(std::span<const AppStep> appSteps);

// Reading the arguments of an app's own step.
bool parseNumber(const std::string& word, long* out);
// "on" or "off"; false (and *out untouched) for anything else.
bool parseOnOff(const std::string& word, bool* out);
// A number with or without a fraction, the whole word ("42.5"); false for anything else.
bool parseDecimal(const std::string& word, double* out);

// The step "scale S" of apps whose pictures follow the main screen's scale:
// sets it (a number above 0, up to 10).
StepResult runScaleStep(HostApp& app, const std::vector<std::string>& args);
inline constexpr AppStep kScaleStep{"scale", "scale S", "the main screen's scale (2)",
                                    &runScaleStep};
// The queue as a user reads it, one line per track, the current one marked.
std::string describeQueue(const HostApp& app);

}  // namespace hosts
