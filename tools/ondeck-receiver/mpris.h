// MPRIS 2 players on the session bus, one per app that has sent: the
// desktop's standard view of "the tracks that will be played shortly".
//
//   receiver::Mpris mpris({});
//   std::string why;
//   if (!mpris.start(&why)) ...;
//   board.onChange([&](const receiver::Card& c) { mpris.show(c); });
//
// Each player is its own bus connection owning
// "org.mpris.MediaPlayer2.ondeck.<app>" (busNameFor), with the root, Player
// and TrackList interfaces at /org/mpris/MediaPlayer2. Its track list holds
// the upcoming track, or nothing after an empty send; removing that track
// asks the app to skip it. The receiver knows what comes next, not what
// plays, so the Player interface says it cannot be controlled and has no
// metadata. Artwork goes into a private folder for "mpris:artUrl"; the
// folder goes when the Mpris does.
//
// Threading: show() may be called from any thread; the players live on one
// thread of their own, which the destructor ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tools/ondeck-receiver/board.h"
#include "tools/ondeck-receiver/control.h"

namespace receiver {

// "org.mpris.MediaPlayer2.ondeck." and the bundle identifier with every
// character that a bus name may not hold replaced by '_' (and '_' before an
// element that starts with a digit).
std::string busNameFor(std::string_view bundle);

class Mpris {
 public:
  struct Options {
    // Posts a control notification; false when it could not be posted.
    std::function<bool(Control, std::string_view)> post = postControl;
    // Where problems go (a name taken, no bus); default: standard error.
    std::function<void(const std::string&)> warn;
  };

  explicit Mpris(Options options);
  ~Mpris();
  Mpris(const Mpris&) = delete;
  Mpris& operator=(const Mpris&) = delete;

  // Makes the artwork folder and starts the players' thread; false with the
  // reason otherwise.
  bool start(std::string* why);
  // Publishes or updates the player of that card's app.
  void show(const Card& card);

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace receiver
