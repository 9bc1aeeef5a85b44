#include "hosts/kit/app_driver.h"

#include "hosts/kit/step_checks.h"

namespace hosts {

StepResult AppDriver::enqueue(const TrackInfo& track) {
  if (StepResult r = ready("enqueue"); !r) return r;
  return appendTrack(track);
}

StepResult AppDriver::insert(long index, const TrackInfo& track) {
  if (StepResult r = ready("insert"); !r) return r;
  if (StepResult r = checkInsertIndex(index, count()); !r) return r;
  return insertTrack(index, track);
}

StepResult AppDriver::play(long index) {
  if (StepResult r = ready("play"); !r) return r;
  if (StepResult r = checkTrackIndex("play", index, count()); !r) return r;
  return playTrack(index);
}

StepResult AppDriver::next() {
  if (StepResult r = ready("next"); !r) return r;
  if (!hasNext()) return StepResult::failed(wording_.noNext);
  return playNext();
}

StepResult AppDriver::previous() {
  if (StepResult r = ready("previous"); !r) return r;
  if (currentIndex() <= 0) return StepResult::failed(wording_.noPrevious);
  return playPrevious();
}

StepResult AppDriver::move(long from, long to) {
  if (StepResult r = ready("move"); !r) return r;
  if (StepResult r = checkTrackIndex("move", from, count()); !r) return r;
  if (StepResult r = checkTrackIndex("move", to, count()); !r) return r;
  return moveTrack(from, to);
}

StepResult AppDriver::remove(long index) {
  if (StepResult r = ready("remove"); !r) return r;
  if (StepResult r = checkTrackIndex("remove", index, count()); !r) return r;
  return removeTrack(index);
}

StepResult AppDriver::shuffle(bool on) {
  if (StepResult r = ready("shuffle"); !r) return r;
  return setShuffle(on);
}

}  // namespace hosts
