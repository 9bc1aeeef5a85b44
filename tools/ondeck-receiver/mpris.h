// MPRIS 2 players on the session bus, one per app that has sent: the
// desktop's standard view of "the tracks that will be played shortly".
//
//   receiver::Mpris mpris({});
//   std::string why;
//   if (!mpris.start(&why)) ...;
//   board.onChange([&](const receiver::Card& c) { mpris.show(c); });
//   board.onGone([&](const receiver::Card& c) { mpris.retire(c); });
//
// Each player owns "org.mpris.MediaPlayer2.ondeck.<app>" (busNameFor), with
// the root, Player and TrackList interfaces at /org/mpris/MediaPlayer2
// (mpris_interface.h). Its track list holds the upcoming track, or nothing
// after an empty send; removing that track asks the app to skip it. The
// receiver knows what comes next, not what plays, so the Player interface
// says it cannot be controlled and has no metadata. Artwork goes into a
// private folder for "mpris:artUrl"; the folder goes when the Mpris does.
//
// Each player is a bus connection of its own (clients tell players apart
// by their connections), so their number is bounded: at most kMaxPlayers.
// The apps of the registry always get one; a player of another app gives
// its place up to a newer one when there is no room, and goes when the
// board lets its card go (retire).
//
// Threading: show() and retire() may be called from any thread; the
// players live on one thread of their own, which the destructor ends.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "error/result.h"
#include "tools/ondeck-receiver/board.h"
#include "tools/ondeck-receiver/control.h"

namespace receiver {

// The players open at once, at most.
inline constexpr size_t kMaxPlayers = 32;

// "org.mpris.MediaPlayer2.ondeck." and the bundle identifier, a valid bus
// name for every identifier and a different one for each: letters, digits,
// '-' and the dots between elements stay; every other byte ('_' too), and a
// digit that starts an element, is written '_' and two hex digits; an empty
// element is '_'. A name that would pass 255 characters keeps what fits and
// ends in an element of '_' and a 64-bit fingerprint of the identifier.
std::string busNameFor(std::string_view bundle);

class Mpris {
 public:
  struct Options {
    // Asks the app (RemoveTrack: a skip), or says why it could not.
    std::function<platform::Result<void>(Control, std::string_view)> ask =
        [](Control c, std::string_view app) -> platform::Result<void> {
      if (postControl(c, app)) return {};
      return platform::Error{EIO, "could not post " + controlName(c, app)};
    };
    // Where problems go (a name taken, no bus); default: standard error.
    std::function<void(const std::string&)> warn;
  };

  explicit Mpris(Options options);
  ~Mpris();
  Mpris(const Mpris&) = delete;
  Mpris& operator=(const Mpris&) = delete;

  // Makes the artwork folder and starts the players' thread, or says why it
  // cannot.
  platform::Result<void> start();
  // Publishes or updates the player of that card's app.
  void show(const Card& card);
  // Retires the player of that card's app, if it has one.
  void retire(const Card& card);

 private:
  struct Change;
  struct Loop;
  void queue(Change change);
  std::unique_ptr<Loop> loop_;
};

}  // namespace receiver
