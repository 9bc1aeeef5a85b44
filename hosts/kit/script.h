// The steps of a listening session, one per line, as ondeck-host reads them:
//
//   enqueue "Blue in Green" "Miles Davis"   add a track at the end of the queue
//   insert 2 TITLE ARTIST                   add a track at index 2
//   upnext TITLE ARTIST                     "add to queue" (where the app has it)
//   play N | next | previous                change the current track
//   move A B | remove N                     queue edits by index
//   shuffle on|off
//   artwork ok|fail|never                   what the image loader does from now on
//   wait MS | show | quit
//
// Words are separated by spaces; a word with spaces goes in double quotes
// (\" and \\ inside them). A line that is empty or starts with # does nothing.
//
//   hosts::ParsedStep p = hosts::parseStep(line);
//   if (!p.error.empty()) report(p.error);
//   else if (p.step.kind is an app action) hosts::runStep(app, p.step);
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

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
};

struct ParsedStep {
  Step step;          // valid when error is empty
  std::string error;  // what is wrong with the line, for the user
};

// Splits a line into words (see above). Sets *error on an unterminated quote.
std::vector<std::string> splitWords(std::string_view line, std::string* error);
ParsedStep parseStep(std::string_view line);
// Carries out an app action (enqueue to artwork) through the app's driver.
StepResult runStep(HostApp& app, const Step& step);
// The queue as a user reads it, one line per track, the current one marked.
std::string describeQueue(const HostApp& app);

}  // namespace hosts
