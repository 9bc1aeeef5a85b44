// The Deezer adapter (host bundle identifier com.deezer.Deezer).
//
// Its home object is the player's playback queuer, DZRPlaybackQueuer (or
// its subclass DZRMyMusicShuffleQueuer): the next track is the element of
// `tracks` after `currentTrackIndex`. The adapter remembers nothing between
// sends: every fetch that finds a next track has the app's illustration
// manager load its cover and sends from the loader's success block; without
// a next track it sends nothing at all. A skip rewrites the queuer's
// `_tracks` without the next track and fetches at once. The handlers reach
// the queuer through DZRAudioPlayer's sharedPlayer.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "uikit/UIKit.h"

namespace adapters::deezer {

namespace {

using Queuer = Host<"DZRPlaybackQueuer">;
using ShuffleQueuer = Host<"DZRMyMusicShuffleQueuer">;
using Track = Host<"DeezerTrack">;

ClassSlot gAudioPlayer{"DZRAudioPlayer"};
ClassSlot gIllustrationManager{"_TtC6Deezer19IllustrationManager"};

// The artwork's size, for the loader and for the lock-screen fallback.
constexpr CGSize kArtworkSize{60.0, 60.0};

void skipHandler();
void updateHandler();
bool changesNext(id self, uint64_t index);
bool replacesWithNextCurrent(id self, Unused playables, Unused shuffledIDs, uint64_t index);
bool insertsAtNext(id self, Unused playables, uint64_t index);
bool movesNext(id self, uint64_t from, uint64_t to);
void fetchOndeck(id self, SEL);
void skipNext(id self, SEL);
Ref<> serializeTrackImage(id self, SEL, id track, id image);
void fetchNowPlayingArtwork(id self, SEL, Block* completion);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      Queuer::handlers<skipHandler, updateHandler>(),
      // Hooks: the app's own work, then fetchOndeck (the conditional ones only
      // when the change touches the track after the current one).
      ShuffleQueuer::hook<"setTracks:", void(id)>::after<sendsFetchOndeck>(),
      Queuer::hook<"setCurrentTrackIndex:", void(uint64_t)>::after<sendsFetchOndeck>(),
      Queuer::hook<"resetTrackIndex", void()>::after<sendsFetchOndeck>(),
      Queuer::hook<"clearQueue", void()>::after<sendsFetchOndeck>(),
      Queuer::hook<"replacePlayables:shuffledTracksIDs:currentTrackIndex:",
                   void(id, id, uint64_t)>::conditional<replacesWithNextCurrent>(),
      Queuer::hook<"removePlayableAtIndex:", void(uint64_t)>::conditional<changesNext>(),
      Queuer::hook<"movePlayableAtIndex:toIndex:",
                   void(uint64_t, uint64_t)>::conditional<movesNext>(),
      Queuer::hook<"insertPlayables:atIndex:", void(id, uint64_t)>::conditional<insertsAtNext>(),
      Queuer::hook<"addPlayables:", void(id)>::after<sendsFetchOndeck>(),
      // Added methods.
      Queuer::method<"fetchOndeck", fetchOndeck>("v@:"),
      Queuer::method<"skipNext", skipNext>("v@:"),
      Queuer::method<"serializeTrack:image:", serializeTrackImage>("@@:@@"),
      Track::method<"fetchNowPlayingArtworkWithCompletion:", fetchNowPlayingArtwork>("v@:@?"),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

Ref<> queuer() {
  Ref<> player = msgSend<Ref<>>(gAudioPlayer.get(), "sharedPlayer"_sel);
  return msgSend<Ref<>>(player, "queuer"_sel);
}

void skipHandler() {
  msgSend<void>(queuer(), "skipNext"_sel);
}
// Nothing is remembered between sends, so the update is a plain fetch.
void updateHandler() {
  msgSend<void>(queuer(), "fetchOndeck"_sel);
}

uint64_t currentTrackIndex(id self) {
  return msgSend<uint64_t>(self, "currentTrackIndex"_sel);
}

// Whether `index` is the one after the current track, read after the app's
// own work; unsigned, so that the index after "no track" (all bits set) is 0.
bool isNextIndex(id self, uint64_t index) {
  return index == currentTrackIndex(self) + 1;
}

bool changesNext(id self, uint64_t index) {
  return isNextIndex(self, index);
}
bool replacesWithNextCurrent(id self, Unused, Unused, uint64_t index) {
  return isNextIndex(self, index);
}
bool insertsAtNext(id self, Unused, uint64_t index) {
  return isNextIndex(self, index);
}
// The source, then (reading the current index again) the destination.
bool movesNext(id self, uint64_t from, uint64_t to) {
  return isNextIndex(self, from) || isNextIndex(self, to);
}

NSUInteger trackCount(id self) {
  return msgSend<NSUInteger>(msgSend<Ref<>>(self, "tracks"_sel), "count"_sel);
}

void fetchOndeck(id self, SEL) {
  if (trackCount(self) <= currentTrackIndex(self) + 1) {
    noteNewestFetch(self, nil);  // no next track: nothing sent
    return;
  }
  Ref<> next = msgSend<Ref<>>(msgSend<Ref<>>(self, "tracks"_sel), "objectAtIndexedSubscript:"_sel,
                              currentTrackIndex(self) + 1);
  Ref<Block> done = completion<void(id)>(self, next, [next](id queue, id image) {
    sendNextTrackMetadata(msgSend<Ref<>>(queue, "serializeTrack:image:"_sel, next, image));
  });
  msgSend<void>(next, "fetchNowPlayingArtworkWithCompletion:"_sel, done.get());
}

// Title and artist, and the loaded image or else the track's lock-screen picture.
Ref<> serializeTrackImage(id, SEL, id track, id image) {
  Ref<> artwork(image);
  if (!artwork) {
    artwork = msgSend<Ref<>>(msgSend<Ref<>>(track, "nowPlayingArtwork"_sel), "imageWithSize:"_sel,
                             kArtworkSize);
  }
  return TrackMetadata()
      .title(msgSend<Ref<>>(track, "title"_sel))
      .subtitle(msgSend<Ref<>>(track, "artistName"_sel))
      .artwork(artwork)
      .dictionary();
}

// Has the illustration manager load the track's first illustration; its
// success block hands the image to `completion`. No failure block: a load
// that fails sends nothing.
void fetchNowPlayingArtwork(id self, SEL, Block* completion) {
  Ref<> illustration = msgSend<Ref<>>(msgSend<Ref<>>(self, "illustrations"_sel), "firstObject"_sel);
  Ref<Block> success = makeBlock<void(id, id)>(
      [done = Ref<Block>(completion)](id, id image) { callBlock<void>(done, image); });
  sendDiscardingResult(gIllustrationManager.get(), "fetchImageFor:size:effect:success:failure:"_sel,
                       illustration.get(), kArtworkSize, static_cast<id>(nil), success.get(),
                       static_cast<Block*>(nullptr));
}

// Removes the next track by storing a copy of `tracks` without it into
// `_tracks` (the app's setter is not called and the current index stays),
// then fetches the track that now follows.
void skipNext(id self, SEL) {
  uint64_t current = currentTrackIndex(self);
  if (current + 1 >= trackCount(self)) return;
  Ref<> remaining = msgSend<Ref<>>(msgSend<Ref<>>(self, "tracks"_sel), "mutableCopy"_sel);
  msgSend<void>(remaining, "removeObjectAtIndex:"_sel, current + 1);
  setObjectIvar(self, "_tracks", remaining);
  SEL fetchMore = "fetchMoreTracksIfNeededAfterSelectTrackAtIndex:"_sel;
  if (msgSend<BOOL>(self, "respondsToSelector:"_sel, fetchMore)) {
    msgSend<void>(self, fetchMore, currentTrackIndex(self));
  }
  msgSend<void>(self, "fetchOndeck"_sel);
}

}  // namespace

}  // namespace adapters::deezer
