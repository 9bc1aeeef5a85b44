// The jetAudio driver: each user action goes through the player's own
// methods, as the app's screens send them.
#include "hosts/jetaudio/jetaudio_host.h"

#include <mutex>

#include "foundation/NSArray.h"
#include "hosts/jetaudio/classes.h"
#include "objc/runtime.h"

namespace jetaudio {
namespace {

// An unchecked cast, so the argument must be a JAudioPlayer or nil; nil stays null, which retag
// tests for.
Player* state(id player) {
  return static_cast<Player*>(player);
}

// The engine that reads a file's tags when the user edits them.
constexpr int32_t kTagEngine = 0;

}  // namespace

void registerClasses() {
  static std::once_flag once;
  // Both the host's constructor and makeTrack come through here, so whichever is first registers
  // the classes; a second thread waits until that is done.
  std::call_once(once, [] {
    registerTrackClass();
    registerPlayerClass();
  });
}

Ref<> JetAudioHost::makePlayer() {
  Ref<> made = msgSend<Ref<>>(playerClass(), "alloc"_sel);
  // The object returned by init is the one to keep; init also gives the player its default
  // artwork.
  return msgSend<Ref<>>(made, "init"_sel);
}

JetAudioHost::JetAudioHost() : PlayOrderDriver(&trackInfo) {
  registerClasses();
}

void JetAudioHost::launch() {
  // player() is the front of players_, so launch has to run before addPlayers for this one to be
  // the main player.
  players_.push_back(makePlayer());
}

void JetAudioHost::addPlayers(int count) {
  for (int i = 0; i < count; ++i) players_.push_back(makePlayer());
}

Weak<> JetAudioHost::addPlayerAndLetGo(const std::vector<hosts::TrackInfo>& tracks) {
  Ref<> made = makePlayer();
  std::vector<Ref<>> queued;
  for (const hosts::TrackInfo& t : tracks) queued.push_back(makeTrack(t));
  msgSend<void>(made, "addTracks:atIndex:"_sel, NSArray::make(queued), 0);
  return Weak<>(made);
}

const hosts::PlayOrder* JetAudioHost::playOrder() const {
  return player() ? &state(player())->tracks : nullptr;
}

hosts::StepResult JetAudioHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(player(), "addTracks:atIndex:"_sel, NSArray::of({makeTrack(track)}),
                static_cast<int32_t>(index));
  return hosts::StepResult::done();
}

hosts::StepResult JetAudioHost::playTrack(long index) {
  msgSend<void>(player(), "playTrack:"_sel, static_cast<int32_t>(index));
  return hosts::StepResult::done();
}

hosts::StepResult JetAudioHost::moveTrack(long from, long to) {
  msgSend<void>(player(), "moveTrackFrom:to:"_sel, static_cast<int32_t>(from),
                static_cast<int32_t>(to));
  return hosts::StepResult::done();
}

hosts::StepResult JetAudioHost::removeTrack(long index) {
  msgSend<void>(player(), "removeTrackWithTrack:"_sel, static_cast<int32_t>(index));
  return hosts::StepResult::done();
}

hosts::StepResult JetAudioHost::setShuffle(bool on) {
  msgSend<void>(player(), "setShuffle:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

void JetAudioHost::setArtworkMode(hosts::ArtworkMode mode) {
  // The flag is shared by the process, so this affects the tracks of every host, from their next
  // getArtworkWithSize: on.
  gTracksHaveArtwork = mode == hosts::ArtworkMode::kOk;
}

hosts::StepResult JetAudioHost::retag(const hosts::TrackInfo& tags) {
  Player* p = state(player());
  auto* track = p ? static_cast<Track*>(p->tracks.currentItem()) : nullptr;
  if (!track) return hosts::StepResult::failed("retag: no track is current");
  track->info = tags;
  track->title = NSString::make(tags.title);
  track->artist = NSString::make(tags.artist);
  msgSend<void>(p, "notifyChangeTrackInfo:byEngine:"_sel, track, kTagEngine);
  return hosts::StepResult::done();
}

void JetAudioHost::queueUncounted(const hosts::TrackInfo& track) {
  if (player()) state(player())->tracks.append(makeTrack(track));
}

}  // namespace jetaudio
