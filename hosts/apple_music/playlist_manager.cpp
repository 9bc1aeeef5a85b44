// MPCMediaPlayerLegacyPlaylistManager: the Music app's queue in its older
// form, a playlist with a current index that the player tells of its moves.
#include "foundation/ns_cast.h"
#include "hosts/apple_music/classes.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace apple_music {
namespace {

// The player is a plain NSObject, there only to fill the player argument of the callback that
// removeItem sends.
Ref<> init(PlaylistManager* self, SEL) {
  self->player = msgSend<Ref<>>(objc_getClass("NSObject"), "new"_sel);
  return Ref<>(self);
}

NSInteger currentIndex(PlaylistManager* self, SEL) {
  return self->playlist.current();
}

Ref<> metadataItem(PlaylistManager* self, SEL, NSInteger index) {
  return self->playlist.itemAt(index);
}

void appendItem(PlaylistManager* self, SEL, id item) {
  if (item) self->playlist.append(item);
}

void currentItemDidChange(PlaylistManager* self, SEL, id, id, id toItem) {
  NSInteger now = self->playlist.indexOfIdentical(toItem);
  now >= 0 ? self->playlist.play(now) : self->playlist.stop();
}

void removeItem(PlaylistManager* self, SEL, NSInteger index) {
  Ref<> current(self->playlist.currentItem());
  std::optional<hosts::PlayOrder::Change> change = self->playlist.tryRemove(index);
  if (change && change->replaced) {
    msgSend<void>(self, "player:currentItemDidChangeFromItem:toItem:"_sel, self->player, current,
                  self->playlist.currentItem());
  }
}

void moveItem(PlaylistManager* self, SEL, NSInteger from, NSInteger to, BOOL) {
  self->playlist.tryMove(from, to);
}

void addPlaybackContext(PlaylistManager* self, SEL, id context, NSInteger insertionType,
                        Block* completion) {
  addContext(self->playlist, context, insertionType, completion);
}

void shuffleTypeChanged(PlaylistManager* self, SEL, id feeder) {
  shuffleAsFeederSays(self->playlist, feeder);
}

}  // namespace

Class playlistManagerClass() {
  return objc::namedClass<"MPCMediaPlayerLegacyPlaylistManager">();
}

void registerPlaylistManagerClass() {
  ClassBuilder("MPCMediaPlayerLegacyPlaylistManager", "NSObject")
      .storage<PlaylistManager>()
      .method<&init>("init", "@@:")
      .method<&currentIndex>("currentIndex", "q@:")
      .method<&metadataItem>("metadataItemForPlaylistIndex:", "@@:q")
      .method<&appendItem>("appendItem:", "v@:@")
      .method<&currentItemDidChange>("player:currentItemDidChangeFromItem:toItem:", "v@:@@@")
      .method<&removeItem>("removeItemAtPlaybackIndex:", "v@:q")
      .method<&moveItem>("moveItemAtPlaybackIndex:toPlaybackIndex:intoHardQueue:", "v@:qqB")
      .method<&addPlaybackContext>("addPlaybackContext:toQueueWithInsertionType:completionHandler:",
                                   "v@:@q@?")
      .method<&shuffleTypeChanged>("queueFeederDidInvalidateRealShuffleType:", "v@:@")
      .build();
}

}  // namespace apple_music
