// JAudioPlayer: the jetAudio app's player, which holds the play queue and the
// current position. Every edit of the queue ends in queueChanged, where the
// player takes in its new queue.
#include <cstdint>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/jetaudio/classes.h"
#include "hosts/jetaudio/jetaudio_host.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/queue_vector.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace jetaudio {
namespace {

using hosts::queue::at;
using hosts::queue::count;
using hosts::queue::isIndex;

// The seed of the player's shuffle (the same queue always shuffles the same way).
constexpr uint64_t kShuffleSeed = 0xD1B54A32D192ED03ull;

// Runs an edit, keeps the current track current, then tells the player.
template <class Edit>
void editQueue(Player* p, Edit edit) {
  Ref<> current = at(p->tracks, p->current);
  edit();
  p->current = static_cast<int32_t>(hosts::queue::followCurrent(p->tracks, current, p->current));
  msgSend<void>(p, "queueChanged"_sel);
}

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
  return NSArray::make(self->tracks);
}
int32_t getCurTrack(Player* self, SEL) {
  return self->current;
}

void playTrack(Player* self, SEL, int32_t index) {
  if (isIndex(self->tracks, index)) self->current = index;
}

void addTracks(Player* self, SEL, id list, int32_t index) {
  NSArray* tracks = ns_cast<NSArray>(list);
  if (!tracks || index < 0 || index > count(self->tracks)) return;
  editQueue(self, [&] {
    self->tracks.insert(self->tracks.begin() + index, tracks->items.begin(), tracks->items.end());
  });
}

void moveTrack(Player* self, SEL, int32_t from, int32_t to) {
  if (!hosts::queue::isMove(self->tracks, from, to)) return;
  editQueue(self, [&] {
    Ref<> track = self->tracks[static_cast<size_t>(from)];
    self->tracks.erase(self->tracks.begin() + from);
    self->tracks.insert(self->tracks.begin() + to, track);
  });
}

void removeTrackWithTrack(Player* self, SEL, int32_t index) {
  if (!isIndex(self->tracks, index)) return;
  editQueue(self, [&] { self->tracks.erase(self->tracks.begin() + index); });
}

void setShuffle(Player* self, SEL, BOOL on) {
  if (bool(on) == self->shuffled) return;
  editQueue(self, [&] {
    hosts::queue::setShuffled(self->tracks, self->orderBeforeShuffle, on, self->current,
                              kShuffleSeed);
    self->shuffled = on;
  });
}

void queueChanged(Player* self, SEL) {
  self->numTracks = static_cast<int32_t>(self->tracks.size());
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
