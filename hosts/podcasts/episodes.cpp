// MTEpisode, MTPlayerManifest and MTUpNextManifest: the Podcasts app's
// episodes and the ordered list it plays them from. Every change of a
// manifest posts "IMPlayerManifestDidChange" on the default center, from the
// manifest, on the thread that made the change.
#include <functional>

#include "foundation/ns_cast.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/getter.h"
#include "hosts/kit/image_service.h"
#include "hosts/podcasts/classes.h"
#include "hosts/podcasts/podcasts_host.h"
#include "notifications/NSNotificationCenter.h"
#include "objc/block.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace podcasts {
namespace {

// Implements the episodes and their manifest as plain functions that registerEpisodeClasses binds
// to selectors, so it has to run before the classes are looked up by name. An edit of the list
// remembers the current episode as an object, changes the vector, then looks that object up again,
// because its index may have shifted. manifestChanged comes last in each edit, so observers, which
// run inside that call, find list and index already in step. The artwork mode is one atomic value
// shared by all episodes.
std::atomic<hosts::ArtworkMode> gMode{hosts::ArtworkMode::kOk};

BOOL isEqual(Episode* self, SEL, id other) {
  if (!foundation::isKindOf(other, episodeClass())) return NO;
  return static_cast<Episode*>(other)->identifier->equals(self->identifier);
}
NSUInteger hash(Episode* self, SEL) {
  return std::hash<std::string>()(self->identifier->str());
}

// Calls back later, on the download thread, with the episode's picture of
// that many points at the screen's scale (nil when the download gave none).
void retrieveArtwork(Episode* self, SEL, Block* completion, CGSize size) {
  Ref<Block> done(completion);
  std::string seed = hosts::artworkSeed(self->info);
  hosts::ImageService::shared().request(gMode.load(), [done, seed, size](bool ok) {
    Ref<UIImage> image;
    if (ok) image = hosts::artworkOfSize(seed, size, hosts::screenScale());
    callBlock<void>(done, static_cast<id>(image.get()));
  });
}

Ref<> manifestInit(Manifest* self, SEL) {
  self->upNext = msgSend<Ref<>>(objc::namedClass<"MTUpNextManifest">(), "new"_sel);
  return Ref<>(self);
}
NSInteger currentIndex(Manifest* self, SEL) {
  NSInteger current = self->episodes.current();
  return current < 0 ? static_cast<NSInteger>(NSNotFound) : current;
}
NSUInteger count(Manifest* self, SEL) {
  return static_cast<NSUInteger>(self->episodes.count());
}
Ref<> objectAtIndex(Manifest* self, SEL, NSUInteger index) {
  return self->episodes.itemAt(static_cast<NSInteger>(index));
}

void setCurrentIndex(Manifest* self, SEL, NSInteger index) {
  if (index == static_cast<NSInteger>(NSNotFound)) {
    self->episodes.stop();
  } else if (self->episodes.isIndex(index)) {
    self->episodes.play(index);
  } else {
    return;
  }
  manifestChanged(self);
}

void insertEpisode(Manifest* self, SEL, id episode, NSUInteger index) {
  Ref<> one(episode);
  if (episode && self->episodes.tryInsert(static_cast<NSInteger>(index), {&one, 1}))
    manifestChanged(self);
}

void appendEpisode(Manifest* self, SEL, id episode) {
  insertEpisode(self, nullptr, episode, static_cast<NSUInteger>(self->episodes.count()));
}

void moveEpisode(Manifest* self, SEL, NSUInteger from, NSUInteger to) {
  if (self->episodes.tryMove(static_cast<NSInteger>(from), static_cast<NSInteger>(to)))
    manifestChanged(self);
}

void setUpNextSize(Manifest* self, SEL, NSUInteger size) {
  static_cast<UpNextManifest*>(self->upNext.get())->size = size;
  manifestChanged(self);
}

void setPlayingFromUpNext(Manifest* self, SEL, BOOL on) {
  self->playingFromUpNext = on;
  manifestChanged(self);
}

}  // namespace

Class episodeClass() {
  return objc::namedClass<"MTEpisode">();
}
Class manifestClass() {
  return objc::namedClass<"MTPlayerManifest">();
}

void setEpisodeArtworkMode(hosts::ArtworkMode mode) {
  gMode = mode;
}

void manifestChanged(id manifest) {
  msgSend<void>(NSNotificationCenter::defaultCenter(), "postNotificationName:object:"_sel,
                "IMPlayerManifestDidChange"_ns, manifest);
}

bool removeEpisodeAt(Manifest* m, NSInteger index) {
  // Removing the current episode makes the one after it current; at the end, none.
  if (!m->episodes.tryRemove(index)) return false;
  manifestChanged(m);
  return true;
}

void registerEpisodeClasses() {
  ClassBuilder("MTEpisode", "NSObject")
      .storage<Episode>()
      .method<&hosts::getter<&Episode::title>>("title", "@@:")
      .method<&hosts::getter<&Episode::subtitle>>("subtitle", "@@:")
      .method<&hosts::getter<&Episode::identifier>>("contentItemIdentifier", "@@:")
      .method<&retrieveArtwork>("retrieveArtwork:withSize:", "v@:@?{CGSize=dd}")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .build();
  ClassBuilder("MTUpNextManifest", "NSObject")
      .storage<UpNextManifest>()
      .method<&hosts::getter<&UpNextManifest::size>>("count", "Q@:")
      .build();
  ClassBuilder("MTPlayerManifest", "NSObject")
      .storage<Manifest>()
      .method<&manifestInit>("init", "@@:")
      .method<&currentIndex>("currentIndex", "q@:")
      .method<&count>("count", "Q@:")
      .method<&objectAtIndex>("objectAtIndex:", "@@:Q")
      .method<&hosts::getter<&Manifest::upNext>>("upNextManifest", "@@:")
      .method<&hosts::getter<&Manifest::playingFromUpNext>>("isPlayingFromUpNext", "B@:")
      .method<&setCurrentIndex>("setCurrentIndex:", "v@:q")
      .method<&appendEpisode>("appendEpisode:", "v@:@")
      .method<&insertEpisode>("insertEpisode:atIndex:", "v@:@Q")
      .method<&moveEpisode>("moveEpisodeAtIndex:toIndex:", "v@:QQ")
      .method<&setUpNextSize>("setUpNextSize:", "v@:Q")
      .method<&setPlayingFromUpNext>("setPlayingFromUpNext:", "v@:B")
      .build();
}

Ref<> makeEpisode(const hosts::TrackInfo& track) {
  // Lets an episode be made before any PodcastsHost exists, since the class has to be registered
  // before an instance can be created.
  registerClasses();
  Ref<Episode> episode = ref_cast<Episode>(class_createInstance(episodeClass(), 0));
  episode->info = track;
  episode->title = NSString::make(track.title);
  episode->subtitle = NSString::make(track.artist);
  // Built from title and artist alone, so the same track enqueued twice gives two objects with one
  // identifier.
  episode->identifier = NSString::make("episode:" + track.title + "/" + track.artist);
  return episode;
}

hosts::TrackInfo episodeInfo(id episode) {
  // Anything that is not an MTEpisode gives an empty TrackInfo, so PodcastsHost::queue keeps one
  // entry per list position.
  if (!foundation::isKindOf(episode, episodeClass())) return {};
  return static_cast<Episode*>(episode)->info;
}

}  // namespace podcasts
