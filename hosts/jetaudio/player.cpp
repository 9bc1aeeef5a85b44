// JAudioPlayer: the jetAudio app's player, which holds the play queue and the
// current position. Every edit of the queue ends in queueChanged, where the
// player takes in its new queue.
#include <cstdint>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/jetaudio/classes.h"
#include "hosts/jetaudio/jetaudio_host.h"
#include "hosts/kit/artwork.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace jetaudio {
namespace {

// The seed of the player's shuffle (the same queue always shuffles the same way).
constexpr uint64_t kShuffleSeed = 0xD1B54A32D192ED03ull;

Ref<> init(Player* self, SEL) {
  Ref<> me = msgSendSuper<Ref<>>(objc::namedClass<"NSObject">(), self, "init"_sel);
  if (me) {
    static_cast<Player*>(me.get())->mDefArtwork =
        hosts::trackArtwork(kDefaultArtworkSeed, kDefaultArtworkPoints);
  }
  return me;
}

int32_t getNumTracks(Player* self, SEL) {
  return self->numTracks;
}
Ref<> getQueue(Player* self, SEL) {
  return NSArray::make(self->tracks.items());
}
int32_t getCurTrack(Player* self, SEL) {
  return static_cast<int32_t>(self->tracks.current());
}

void playTrack(Player* self, SEL, int32_t index) {
  if (self->tracks.isIndex(index)) self->tracks.play(index);
}

void addTracks(Player* self, SEL, id list, int32_t index) {
  NSArray* tracks = ns_cast<NSArray>(list);
  if (tracks && self->tracks.tryInsert(index, tracks->items))
    msgSend<void>(self, "queueChanged"_sel);
}

void moveTrack(Player* self, SEL, int32_t from, int32_t to) {
  if (self->tracks.tryMove(from, to)) msgSend<void>(self, "queueChanged"_sel);
}

void removeTrackWithTrack(Player* self, SEL, int32_t index) {
  if (self->tracks.tryRemove(index)) msgSend<void>(self, "queueChanged"_sel);
}

void setShuffle(Player* self, SEL, BOOL on) {
  if (bool(on) == self->tracks.shuffled()) return;
  self->tracks.shuffle(on, kShuffleSeed);
  msgSend<void>(self, "queueChanged"_sel);
}

void queueChanged(Player* self, SEL) {
  self->numTracks = static_cast<int32_t>(self->tracks.count());
}

void notifyChangeTrackInfo(Player*, SEL, id, int32_t) {
  // The player's screens show the new tags; nothing of the queue changes.
}

}  // namespace

Class playerClass() {
  return objc::namedClass<"JAudioPlayer">();
}

void registerPlayerClass() {
  ClassBuilder("JAudioPlayer", "NSObject")
      .storage<Player>()
      .ivar("mDefArtwork", &Player::mDefArtwork)
      .method<&init>("init", "@@:")
      .method<&getNumTracks>("getNumTracks", "i@:")
      .method<&getQueue>("getQueue", "@@:")
      .method<&getCurTrack>("getCurTrack", "i@:")
      .method<&playTrack>("playTrack:", "v@:i")
      .method<&addTracks>("addTracks:atIndex:", "v@:@i")
      .method<&moveTrack>("moveTrackFrom:to:", "v@:ii")
      .method<&removeTrackWithTrack>("removeTrackWithTrack:", "v@:i")
      .method<&setShuffle>("setShuffle:", "v@:B")
      .method<&queueChanged>("queueChanged", "v@:")
      .method<&notifyChangeTrackInfo>("notifyChangeTrackInfo:byEngine:", "v@:@i")
      .build();
}

}  // namespace jetaudio
