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
//   - ready(): whether the app can take steps at all (a failed result says why);
//   - insert: the index is 0 to count(); play, remove, move: each index names a track;
//   - next: a track comes after the current one (the first one while none is
//     current); previous: one comes before it.
// A hook may still fail, for a reason of the app's own.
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

  StepResult enqueue(const TrackInfo& track) final;
  StepResult insert(long index, const TrackInfo& track) final;
  StepResult play(long index) final;
  StepResult next() final;
  StepResult previous() final;
  StepResult move(long from, long to) final;
  StepResult remove(long index) final;
  StepResult shuffle(bool on) final;

 protected:
  AppDriver() = default;
  explicit AppDriver(Wording wording) : wording_(wording) {}

  // Done while the app can take steps; checked before every other check.
  virtual StepResult ready() const { return StepResult::done(); }
  // The number of tracks in the play queue.
  virtual long count() const { return static_cast<long>(queue().size()); }
  // Whether next() finds a track after the current one.
  virtual bool hasNext() const { return currentIndex() + 1 < count(); }

  // The app's own hooks, called with arguments checked as above.
  // enqueue: by default an insertion at the end.
  virtual StepResult appendTrack(const TrackInfo& track) { return insertTrack(count(), track); }
  virtual StepResult insertTrack(long index, const TrackInfo& track) = 0;
  virtual StepResult playTrack(long index) = 0;
  // By default the track after, or before, the current one plays.
  virtual StepResult playNext() { return playTrack(currentIndex() + 1); }
  virtual StepResult playPrevious() { return playTrack(currentIndex() - 1); }
  virtual StepResult moveTrack(long from, long to) = 0;
  virtual StepResult removeTrack(long index) = 0;
  virtual StepResult setShuffle(bool on) = 0;

 private:
  Wording wording_;
};

}  // namespace hosts
