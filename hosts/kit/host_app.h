// The common driver of a simulated app: what a user does to its play queue.
//
//   std::unique_ptr<hosts::HostApp> app = hosts::findApp("com.spotify.client")->make();
//   app->launch();                                  // what the app does at start
//   app->enqueue({"Blue in Green", "Miles Davis"});
//   if (hosts::StepResult r = app->play(0); !r) std::cerr << r.error().reason << "\n";
//
// Every action is carried out through the app's own methods, sent as messages,
// exactly where the real app would call them, so hooks installed on those
// methods run. An index out of range, or an action the app does not have,
// gives a failed StepResult that says so, and changes nothing.
//
// Threading: a driver belongs to the app's main thread (the thread that runs
// the main queue); the apps' image loaders call back on their own thread.
#pragma once

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "error/result.h"

namespace hosts {

// A track as the user names it.
struct TrackInfo {
  std::string title;   // shown as the track's title
  std::string artist;  // shown as its artist
  friend bool operator==(const TrackInfo&, const TrackInfo&) = default;
};

// What the app's image loader does with the requests made from now on.
enum class ArtworkMode {
  kOk,     // calls back later with the track's picture
  kFail,   // fails: calls back later without a picture, or calls the failure path
  kNever,  // never calls back
  kNil,    // succeeds, but with no picture (where the app tells the two apart)
};

// The outcome of one action: done, with what the step shows on the session's
// output (one line, no newline; empty for most steps), or the error that kept
// it from being done, whose reason the user reads.
class StepResult : public platform::Result<std::string> {
 public:
  using Result::Result;
  static StepResult done() { return std::string(); }
  static StepResult failed(std::string why) { return platform::Error{EINVAL, std::move(why)}; }
  // Done, showing `text` on the session's output.
  static StepResult shows(std::string text) { return text; }
};

class HostApp {
 public:
  virtual ~HostApp() = default;

  // The app's bundle identifier, e.g. "com.anghami.anghami".
  virtual std::string bundleIdentifier() const = 0;
  // What the app does once at launch, after injected libraries have loaded.
  virtual void launch() = 0;

  // Queue edits, by index into the play queue (0 is its first track).
  virtual StepResult enqueue(const TrackInfo& track) = 0;
  virtual StepResult insert(long index, const TrackInfo& track) = 0;
  virtual StepResult play(long index) = 0;
  virtual StepResult next() = 0;
  virtual StepResult previous() = 0;
  virtual StepResult move(long from, long to) = 0;
  virtual StepResult remove(long index) = 0;
  virtual StepResult shuffle(bool on) = 0;
  // "Add to queue": the track plays next, ahead of the rest. Not every app has it.
  virtual StepResult queueNext(const TrackInfo& track) {
    return StepResult::failed("upnext: this app has no separate up-next queue");
  }
  // Applies to image requests made from now on.
  virtual void setArtworkMode(ArtworkMode mode) = 0;

  // The play queue in play order, and the index of the current track (-1 when
  // none is current).
  virtual std::vector<TrackInfo> queue() const = 0;
  virtual long currentIndex() const = 0;
};

}  // namespace hosts
