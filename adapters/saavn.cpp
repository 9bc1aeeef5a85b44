// The Saavn adapter (host bundle identifier com.Saavn.Saavn).
//
// Its home object is the app's player screen, PlayerVC, which the app
// delegate hands out. The app gives the next song (a dictionary) to a
// callback, so the fetch and the skip do their work in a callback block. The
// adapter keeps no last-sent song: every fetch sends. Artwork comes at once
// from the app's SDImageCache disk cache when the song's image is there, and
// otherwise from a download by SDWebImageManager, whose completion sends. The
// title is sent with its XML entities unquoted, by the app's own NSString
// category. A skip removes the next song's row (that very song, not an equal
// one queued earlier) from the queue's table section, then fetches.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "adapters/framework/sd_web_image.h"

namespace adapters::saavn {

namespace {

using Player = Host<"PlayerVC">;

ClassSlot gSongUtil{"SongUtil"};

// The section of the queue's table that lists the queued songs.
constexpr NSInteger kQueueSection = 1;

void skipHandler();
void updateHandler();
void skipNext(id self, SEL);
Ref<> serializeSongImage(id self, SEL, id song, id image);
void fetchOndeck(id self, SEL);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      Player::handlers<skipHandler, updateHandler>(),
      // Hooks: the app's own work, then fetchOndeck.
      Player::hook<"updateQueueWithoutChangingSong", void()>::after<sendsFetchOndeck>(),
      Player::hook<"refreshQueueAtCurrentSong:", void(BOOL)>::after<sendsFetchOndeck>(),
      Player::hook<"playSongAtIndex:", void(long long)>::after<sendsFetchOndeck>(),
      Player::hook<"shuffleTapped:", void(id)>::after<sendsFetchOndeck>(),
      // Added methods.
      Player::method<"skipNext", skipNext>("v@:"),
      Player::method<"serializeSong:image:", serializeSongImage>("@@:@@"),
      Player::method<"fetchOndeck", fetchOndeck>("v@:"),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

// The player screen, through the application's delegate.
Ref<> playerVC() {
  Ref<> application = msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
  return sendIfAnswered<Ref<>>(msgSend<Ref<>>(application, "delegate"_sel), "getPlayerVC"_sel);
}

void skipHandler() {
  msgSend<void>(playerVC(), "skipNext"_sel);
}
void updateHandler() {
  msgSend<void>(playerVC(), "fetchOndeck"_sel);
}

// Asks the app for the next song; `then(player, song)` runs in the callback,
// which refers to the player weakly (the app may call it later).
template <class F>
void withNextSong(id self, F&& then) {
  Ref<Block> callback = completion<void(id)>(self, std::forward<F>(then));
  msgSend<void>(self, "getNextSong:"_sel, callback.get());
}

void fetchOndeck(id self, SEL) {
  if (msgSend<BOOL>(self, "isQueueEmpty"_sel)) {
    sendNoNextTrack(self);
    return;
  }
  withNextSong(self, [](id player, id song) {
    if (!song) {
      sendNoNextTrack(player);
      return;
    }
    Ref<> key = msgSend<Ref<>>(song, "objectForKey:"_sel, "image"_ns);
    Ref<> url = msgSend<Ref<>>(objc_getClass("NSURL"), "URLWithString:"_sel, key);
    sd_web_image::sendWithPicture(player, "serializeSong:image:"_sel, song, key, url,
                                  {sd_web_image::kDownloadSelector, sd_web_image::kLoadSelector});
  });
}

// The title with its XML entities unquoted (never the raw text), the primary
// artists, and the artwork when there is an image.
Ref<> serializeSongImage(id, SEL, id song, id image) {
  Ref<> title = msgSend<Ref<>>(song, "objectForKey:"_sel, "title"_ns);
  return TrackMetadata()
      .title(sendIfAnswered<Ref<>>(title, "CDVStringByXMLUnquoting"_sel))
      .subtitle(msgSend<Ref<>>(gSongUtil.get(), "getPrimaryArtistNamesForSong:"_sel, song))
      .artwork(image)
      .dictionary();
}

// The queue's row of the next song that getNextSong: handed out, or
// NSNotFound. Songs are dictionaries, and the same song may be queued more
// than once, so an equal song can stand before the next one (even be the one
// that plays): the very object is looked for first. A song that the queue
// holds only as an equal copy is taken only when no other row could be
// meant; with several equal rows, nothing is removed rather than the wrong one.
NSUInteger rowOfNextSong(id queue, id song) {
  NSUInteger row = msgSend<NSUInteger>(queue, "indexOfObjectIdenticalTo:"_sel, song);
  if (row != NSNotFound) return row;
  NSUInteger count = msgSend<NSUInteger>(queue, "count"_sel);
  for (NSUInteger i = 0; i < count; ++i) {
    Ref<> queued = msgSend<Ref<>>(queue, "objectAtIndex:"_sel, i);
    if (!msgSend<BOOL>(queued, "isEqual:"_sel, song)) continue;
    if (row != NSNotFound) return NSNotFound;
    row = i;
  }
  return row;
}

// Removes the next song's row from the queue's section of the app's table,
// then sends the new next song.
void skipNext(id self, SEL) {
  if (msgSend<BOOL>(self, "isQueueEmpty"_sel)) return;
  withNextSong(self, [](id player, id song) {
    if (!song) return;
    NSUInteger row = rowOfNextSong(msgSend<Ref<>>(player, "getQueue"_sel), song);
    if (row == NSNotFound) return;
    Ref<> path = msgSend<Ref<>>(objc_getClass("NSIndexPath"), "indexPathForRow:inSection:"_sel,
                                static_cast<NSInteger>(row), kQueueSection);
    msgSend<void>(player, "removeSong:fromTable:"_sel, path,
                  msgSend<Ref<>>(player, "mainTable"_sel));
    msgSend<void>(player, "fetchOndeck"_sel);
  });
}

}  // namespace

}  // namespace adapters::saavn
