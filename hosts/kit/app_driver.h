// The common part of an app's driver: it checks a step's arguments once, the
// same way for every app, and then calls the app's own hook for the step,
// which sends the app's messages.
//
//   class AnghamiHost : public hosts::AppDriver {
//    protected:
//     hosts::StepResult insertTrack(long index, const hosts::TrackInfo& t) override {
//       msgSend<void>(queue_, "insertSongs:atIndex:"_sel, NSArray::of({makeSong(t)}), index);
//       return hosts::StepResult::done();
//     }
//     ...
//   };
//
// What is checked, before any hook runs:
//   - ready(step): whether the app can take the step at all (a failed result
//     says why, e.g. "play: the app has no queue (not launched)");
//   - insert: the index is 0 to count(); play, remove, move: each index names a track;
//   - next: a track comes after the current one (the first one while none is
//     current); previous: one comes before it.
// A hook may still fail, for a reason of the app's own; an app whose step
// works otherwise altogether (one that has no insertion, say) overrides the
// step itself.
#pragma once

#include <vector>

#include "hosts/kit/host_app.h"

namespace hosts {

class AppDriver : public HostApp {
 public:
  // How the checks word their failures, where an app's words differ.
  struct Wording {
    const char* noNext = "next: the current track is the last one";
    const char* noPrevious = "previous: no track before the current one";
  };

  StepResult enqueue(const TrackInfo& track) override;
  StepResult insert(long index, const TrackInfo& track) override;
  StepResult play(long index) override;
  StepResult next() override;
  StepResult previous() override;
  StepResult move(long from, long to) override;
  StepResult remove(long index) override;
  StepResult shuffle(bool on) override;
  // By default the app does nothing of note at launch.
  void launch() override {}

 protected:
  AppDriver() = default;
  explicit AppDriver(Wording wording) : wording_(wording) {}

  // Done while the app can take `step` (its name, e.g. "play"); checked
  // before every other check.
  virtual StepResult ready(const char* step) const {
    (void)step;
    return StepResult::done();
  }
  // The number of tracks in the play queue.
  virtual long count() const { return static_cast<long>(queue().size()); }
  // Whether next() finds a track after the current one.
  virtual bool hasNext() const { return currentIndex() + 1 < count(); }

  // The app's own hooks, called with arguments checked as above.
  // enqueue: by default an insertion at the end.
  virtual StepResult appendTrack(const TrackInfo& track) { return insertTrack(count(), track); }
  // By default the app cannot add at an index.
  virtual StepResult insertTrack(long index, const TrackInfo& track) {
    (void)index, (void)track;
    return StepResult::failed("insert: this app cannot add at an index");
  }
  virtual StepResult playTrack(long index) = 0;
  // By default the track after, or before, the current one plays.
  virtual StepResult playNext() { return playTrack(currentIndex() + 1); }
  virtual StepResult playPrevious() { return playTrack(currentIndex() - 1); }
  virtual StepResult moveTrack(long from, long to) = 0;
  virtual StepResult removeTrack(long index) = 0;
  // By default the app has no shuffle.
  virtual StepResult setShuffle(bool on) {
    (void)on;
    return StepResult::failed("shuffle: this app does not shuffle");
  }

 private:
  Wording wording_;
};

}  // namespace hosts
