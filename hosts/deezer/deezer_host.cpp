// The Deezer driver: each user action goes through the queuer's own methods,
// as the app's screens send them.
#include "hosts/deezer/deezer_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/deezer/classes.h"
#include "hosts/kit/step_checks.h"
#include "objc/runtime.h"

namespace deezer {

// Drives the simulated player by sending Objective-C messages to its queuer, so hooks on those
// methods see the edits, while reads such as count and currentIndex go straight to the queuer's
// storage. The constructor registers the classes, then hands the shared player a fresh queuer.
// Other edits work on that queuer in place, but setShuffle builds one of the other class and
// switches the player to it. Hosts share one player, so queuer_ records which queuer came from
// this host.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerTrackClasses();
    registerQueuerClasses();
    registerIllustrationManagerClass();
  });
}

namespace {

// The cast is unchecked: pass a non-nil queuer of either class, since the shuffle class inherits
// this storage.
Queuer* state(id queuer) {
  return static_cast<Queuer*>(queuer);
}

std::vector<Ref<>> tracksOf(id queuer) {
  NSArray* array = queuer ? ns_cast<NSArray>(state(queuer)->tracks.get()) : nullptr;
  return array ? array->items : std::vector<Ref<>>{};
}

}  // namespace

DeezerHost::DeezerHost() {
  // Has to come first, because sharedPlayer and queuerClass both look up classes by name.
  registerClasses();
  player_ = sharedPlayer();
  queuer_ = msgSend<Ref<>>(queuerClass(), "new"_sel);
  msgSend<void>(player_, "setQueuer:"_sel, queuer_);
}

DeezerHost::~DeezerHost() {
  // Another host may have given the player its own queuer since; that one is left in place.
  if (msgSend<Ref<>>(player_, "queuer"_sel).get() == queuer_.get()) {
    msgSend<void>(player_, "setQueuer:"_sel, nil);
  }
}

void DeezerHost::launch() {
  setIllustrationMode(hosts::ArtworkMode::kOk);
}

id DeezerHost::queuer() const {
  return queuer_.get();
}

long DeezerHost::count() const {
  return static_cast<long>(tracksOf(queuer()).size());
}

hosts::StepResult DeezerHost::appendTrack(const hosts::TrackInfo& track) {
  msgSend<void>(queuer(), "addPlayables:"_sel, NSArray::of({makeTrack(track)}));
  return hosts::StepResult::done();
}

hosts::StepResult DeezerHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(queuer(), "insertPlayables:atIndex:"_sel, NSArray::of({makeTrack(track)}),
                static_cast<uint64_t>(index));
  return hosts::StepResult::done();
}

hosts::StepResult DeezerHost::playTrack(long index) {
  msgSend<void>(queuer(), "setCurrentTrackIndex:"_sel, static_cast<uint64_t>(index));
  return hosts::StepResult::done();
}

hosts::StepResult DeezerHost::moveTrack(long from, long to) {
  msgSend<void>(queuer(), "movePlayableAtIndex:toIndex:"_sel, static_cast<uint64_t>(from),
                static_cast<uint64_t>(to));
  return hosts::StepResult::done();
}

hosts::StepResult DeezerHost::removeTrack(long index) {
  msgSend<void>(queuer(), "removePlayableAtIndex:"_sel, static_cast<uint64_t>(index));
  return hosts::StepResult::done();
}

hosts::StepResult DeezerHost::replace(long index) {
  // replacePlayables makes no track current when the index is past the end, so the index is
  // checked before anything is sent.
  if (hosts::StepResult r = hosts::checkTrackIndex("replace", index, count()); !r) return r;
  Ref<> same = NSArray::make(tracksOf(queuer()));
  msgSend<void>(queuer(), "replacePlayables:shuffledTracksIDs:currentTrackIndex:"_sel, same,
                static_cast<id>(nil), static_cast<uint64_t>(index));
  return hosts::StepResult::done();
}

hosts::StepResult DeezerHost::clear() {
  msgSend<void>(queuer(), "clearQueue"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult DeezerHost::restart() {
  msgSend<void>(queuer(), "resetTrackIndex"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult DeezerHost::setShuffle(bool on) {
  bool shuffled = foundation::isKindOf(queuer(), shuffleQueuerClass());
  if (on == shuffled) return hosts::StepResult::done();  // already so
  // The app shuffles (or restores) the queuer's tracks, the current one first.
  order_.replaceAll(tracksOf(queuer()));
  // Read before queuer_ changes, since currentIndex looks at the queuer held there.
  long current = currentIndex();
  current >= 0 ? order_.play(current) : order_.stop();
  order_.shuffle(on, 0xD2E2E2ull);
  Ref<> made = msgSend<Ref<>>(on ? shuffleQueuerClass() : queuerClass(), "new"_sel);
  // The new queuer starts where the old one was; the player switches to it,
  // then it takes its tracks.
  state(made)->current = order_.current() >= 0 ? static_cast<uint64_t>(order_.current()) : kNoTrack;
  queuer_ = made;
  msgSend<void>(player_, "setQueuer:"_sel, made);
  // setTracks: replaces only the array, so the position stored above survives it.
  msgSend<void>(made, "setTracks:"_sel, NSArray::make(order_.items()));
  // Stores the value that is already there, so the position does not change, but a hook on the
  // setter sees the call.
  if (!on) msgSend<void>(made, "setCurrentTrackIndex:"_sel, state(made)->current);
  return hosts::StepResult::done();
}

void DeezerHost::setArtworkMode(hosts::ArtworkMode mode) {
  setIllustrationMode(mode);
}

std::vector<hosts::TrackInfo> DeezerHost::queue() const {
  std::vector<hosts::TrackInfo> out;
  for (const Ref<>& track : tracksOf(queuer())) out.push_back(trackInfo(track));
  return out;
}

long DeezerHost::currentIndex() const {
  if (!queuer()) return -1;
  uint64_t current = state(queuer())->current;
  // kNoTrack has all bits set and fails this test, as does an index past the end: with 3 tracks, 2
  // gives 2 and 3 gives -1.
  return current < tracksOf(queuer()).size() ? static_cast<long>(current) : -1;
}

std::vector<uint64_t> DeezerHost::fetchMoreCalls() const {
  // Calls recorded by a queuer that setShuffle has since replaced are not included.
  return queuer() ? state(queuer())->fetchMore : std::vector<uint64_t>{};
}

}  // namespace deezer
