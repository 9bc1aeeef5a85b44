// The Saavn driver: each user action goes through the player screen's own
// methods, as the app's screens send them.
#include "hosts/saavn/saavn_host.h"

#include <mutex>

#include "hosts/saavn/classes.h"
#include "objc/runtime.h"

namespace saavn {
namespace {

// The cast is unchecked: the object must be a PlayerVC, whose instances carry the Player storage.
Player* state(id player) {
  return static_cast<Player*>(player);
}

// The player screen, its queue table, and the app delegate that hands it out.
Ref<> makeAppDelegate() {
  // The classes must exist before they are instantiated below. If a variant was registered
  // earlier, this call leaves it in place.
  registerClasses();
  Ref<AppDelegate> delegate = ref_cast<AppDelegate>(class_createInstance(appDelegateClass(), 0));
  delegate->player = msgSend<Ref<>>(playerClass(), "new"_sel);
  // The table is attached here and not by the player itself, so a PlayerVC made any other way has
  // a null mainTable.
  state(delegate->player)->mainTable = msgSend<Ref<>>(queueTableClass(), "new"_sel);
  return delegate;
}

}  // namespace

void registerClasses(std::string_view variant) {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished, so none returns to
  // half-registered classes.
  std::call_once(once, [variant] {
    hosts::sdwebimage::registerClasses();
    registerSongClasses();
    // A name other than kRenamedVariant, even an unknown one, gets the current build.
    registerPlayerClasses(variant == kRenamedVariant ? Build::kRenamed : Build::kCurrent);
  });
}

// Does nothing once a variant is registered, which lets makeAppDelegate and makeSong call it
// without undoing that choice.
void registerClasses() {
  registerClasses("");
}

// delegate_ is declared before player_ and so is initialized first; player_ is read out of it.
// Swapping the two members would read a delegate that is not yet constructed.
SaavnHost::SaavnHost()
    : PlayOrderDriver(&songInfo),
      delegate_(makeAppDelegate()),
      player_(static_cast<AppDelegate*>(delegate_.get())->player) {}

void SaavnHost::launch() {
  delegate_.install();
}

// Points at the player's live queue, not at a copy, so it shows later edits and is valid only
// while the player lives.
const hosts::PlayOrder* SaavnHost::playOrder() const {
  return &state(player_)->songs;
}

// The edit methods by index do not redraw, so each driver edit ends here and adds one table
// reload, even when the player ignored the edit.
hosts::StepResult SaavnHost::queueChanged() {
  msgSend<void>(player_, "updateQueueWithoutChangingSong"_sel);
  return hosts::StepResult::done();
}

hosts::StepResult SaavnHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(player_, "insertSong:atIndex:"_sel, makeSong(track), NSInteger{index});
  return queueChanged();
}

// Skips queueChanged because only the current song moves; the queue's contents stay the same.
hosts::StepResult SaavnHost::playTrack(long index) {
  msgSend<void>(player_, "playSongAtIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult SaavnHost::moveTrack(long from, long to) {
  msgSend<void>(player_, "moveSongFromIndex:toIndex:"_sel, NSInteger{from}, NSInteger{to});
  return queueChanged();
}

hosts::StepResult SaavnHost::removeTrack(long index) {
  msgSend<void>(player_, "removeSongAtIndex:"_sel, NSInteger{index});
  return queueChanged();
}

hosts::StepResult SaavnHost::setShuffle(bool on) {
  // The app's shuffle button toggles; already so, it is not pressed.
  if (state(player_)->songs.shuffled() == on) return hosts::StepResult::done();
  // Asks the player which name it answers, so the step works with either registered build.
  SEL button = msgSend<BOOL>(player_, "respondsToSelector:"_sel, "shuffleTapped:"_sel)
                   ? "shuffleTapped:"_sel
                   : "shuffleButtonTapped:"_sel;
  msgSend<void>(player_, button, nil);
  return hosts::StepResult::done();
}

void SaavnHost::setArtworkMode(hosts::ArtworkMode mode) {
  hosts::sdwebimage::setArtworkMode(mode);
}

void SaavnHost::setCallbacksLater(bool later) {
  state(player_)->callsBackLater = later;
}

void SaavnHost::setNextSongCopied(bool copied) {
  state(player_)->handsCopies = copied;
}

// Includes the requests that removed nothing, since the player records them before checking them.
std::vector<std::pair<long, long>> SaavnHost::removals() const {
  std::vector<std::pair<long, long>> out;
  for (auto [row, section] : state(player_)->removals) out.emplace_back(row, section);
  return out;
}

long SaavnHost::tableReloads() const {
  return static_cast<QueueTable*>(state(player_)->mainTable.get())->reloads;
}

long SaavnHost::nextSongRequests() const {
  return state(player_)->nextSongRequests.load();
}

}  // namespace saavn
