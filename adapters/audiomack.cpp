// The Audiomack adapter (host bundle identifier com.audiomack.iphone).
//
// Its home object is the app's now-playing controller,
// AMNowPlayingViewController, which holds the queue and the index of the
// current song. The adapter keeps no last-sent song: every fetch sends, the
// song after the current one or the empty send. Artwork comes at once from
// the app's SDImageCache disk cache when the song's image is there, and
// otherwise from a download by SDWebImageManager, whose completion sends. A
// skip removes the song through the app's own (hooked) removal and then posts
// the app's "songChanged" notification. The handlers reach the controller
// through its sharedInstance.
#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "adapters/framework/sd_web_image.h"
#include "notifications/NSNotificationCenter.h"

namespace adapters::audiomack {

namespace {

using NowPlaying = Host<"AMNowPlayingViewController">;

ClassSlot gNowPlaying{"AMNowPlayingViewController"};

void skipHandler();
void updateHandler();
bool movesNext(id self, long long from, long long to);
bool atNext(id self, long long index);
bool insertsNext(id self, Unused song, long long index);
void skipNext(id self, SEL);
Ref<> serializeSongImage(id self, SEL, id song, id image);
void fetchOndeck(id self, SEL);

}  // namespace

std::span<const Step> steps() {
  static const Step kSteps[] = {
      NowPlaying::handlers<skipHandler, updateHandler>(),
      // Hooks: the app's own work, then fetchOndeck (the first two and the last
      // only for a change at the place after the current song).
      NowPlaying::hook<"movedSongFromIndex:toIndex:",
                       void(long long, long long)>::conditional<movesNext>(),
      NowPlaying::hook<"removeSongAtIndex:", void(long long)>::conditional<atNext>(),
      NowPlaying::hook<"playSongAtIndex:", void(long long)>::after<sendsFetchOndeck>(),
      NowPlaying::hook<"playItem:", void(id)>::after<sendsFetchOndeck>(),
      NowPlaying::hook<"playNext", void()>::after<sendsFetchOndeck>(),
      NowPlaying::hook<"playURL:forID:", void(id, id)>::after<sendsFetchOndeck>(),
      NowPlaying::hook<"playLocalSong:localURL:", void(id, id)>::after<sendsFetchOndeck>(),
      NowPlaying::hook<"playPrev:", void(id)>::after<sendsFetchOndeck>(),
      NowPlaying::hook<"toggleShuffle", void()>::after<sendsFetchOndeck>(),
      NowPlaying::hook<"addSong:atIndex:", void(id, long long)>::conditional<insertsNext>(),
      // Added methods.
      NowPlaying::method<"skipNext", skipNext>("v@:"),
      NowPlaying::method<"serializeSong:image:", serializeSongImage>("@@:@@"),
      NowPlaying::method<"fetchOndeck", fetchOndeck>("v@:"),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

Ref<> nowPlaying() {
  return msgSend<Ref<>>(gNowPlaying.get(), "sharedInstance"_sel);
}

void skipHandler() {
  msgSend<void>(nowPlaying(), "skipNext"_sel);
}
void updateHandler() {
  msgSend<void>(nowPlaying(), "fetchOndeck"_sel);
}

// The index of the place after the current song, read after the app's own work.
long long nextIndex(id self) {
  return msgSend<long long>(self, "lookupIndex"_sel) + 1;
}

bool movesNext(id self, long long from, long long to) {
  long long next = nextIndex(self);
  return next == from || next == to;
}
bool atNext(id self, long long index) {
  return index == nextIndex(self);
}
bool insertsNext(id self, Unused, long long index) {
  return index == nextIndex(self);
}

NSUInteger queueCount(id self) {
  return msgSend<NSUInteger>(msgSend<Ref<>>(self, "queue"_sel), "count"_sel);
}

// Removes the song after the current one through the app's own (hooked)
// removal, whose hook sends the new next song, then has the app redraw.
void skipNext(id self, SEL) {
  NSUInteger count = queueCount(self);
  if (count == 0) return;
  long long next = nextIndex(self);
  if (next < 0 || static_cast<NSUInteger>(next) >= count) return;  // no upcoming song
  msgSend<void>(self, "removeSongAtIndex:"_sel, next);
  msgSend<void>(NSNotificationCenter::defaultCenter(), "postNotificationName:object:"_sel,
                "songChanged"_ns, nil);
}

// Title and artist of the song, and its artwork when there is an image.
Ref<> serializeSongImage(id, SEL, id song, id image) {
  return TrackMetadata()
      .title(msgSend<Ref<>>(song, "title"_sel))
      .subtitle(msgSend<Ref<>>(song, "artist"_sel))
      .artwork(image)
      .dictionary();
}

void fetchOndeck(id self, SEL) {
  if (queueCount(self) == 0) {
    sendNoNextTrack(self);
    return;
  }
  Ref<> song = msgSend<Ref<>>(self, "songAtIndex:"_sel, nextIndex(self));
  if (!song) {
    sendNoNextTrack(self);
    return;
  }
  Ref<> key = msgSend<Ref<>>(song, "image"_sel);
  Ref<> url = msgSend<Ref<>>(objc_getClass("NSURL"), "URLWithString:"_sel, key);
  sd_web_image::sendWithPicture(self, "serializeSong:image:"_sel, song, key, url,
                                {sd_web_image::kDownloadSelector, sd_web_image::kLoadSelector});
}

}  // namespace

}  // namespace adapters::audiomack
