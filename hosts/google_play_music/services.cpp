// GPMTrack, GPMAppDelegate, GPMAppServiceManager, GPMOperationSequence and
// GPMImageFetcher: the Google Play Music app's tracks and the services its
// delegate hands out.
//
// fetchImageWithURL:size:quality:operationSequence:completionHandler: loads
// on the app's download thread and calls the block there, with the cover of
// the URL at the size asked for, or with nil.
#include <functional>

#include "foundation/NSURL.h"
#include "foundation/ns_cast.h"
#include "hosts/google_play_music/classes.h"
#include "hosts/google_play_music/google_play_music_host.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/getter.h"
#include "hosts/kit/image_service.h"
#include "objc/block.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"

namespace google_play_music {
namespace {

// The app's catalogue of covers: album art URL -> cover seed.
struct Covers {
  // Guards seeds, which addCover writes and coverSeedOf reads; both take it for the whole map
  // access.
  std::mutex lock;
  std::map<std::string, std::string> seeds;
};
Covers& covers() {
  // The map is made on the first call, even if several threads arrive together, and is never
  // destroyed, so a thread still running during exit finds a valid lock and map.
  static Covers* c = new Covers();  // used until exit
  return *c;
}

BOOL isEqual(Track* self, SEL, id other) {
  if (!foundation::isKindOf(other, trackClass())) return NO;
  return static_cast<Track*>(other)->trackId->equals(self->trackId);
}
NSUInteger hash(Track* self, SEL) {
  return std::hash<std::string>()(self->trackId->str());
}

Ref<> fetchImage(ImageFetcher* self, SEL, id url, CGSize size, long long quality, id sequence,
                 Block* completion) {
  // The lambda below captures this reference by value, which keeps the block held until the
  // service has finished with the request.
  Ref<Block> done(completion);
  {
    // The inner scope frees the lock before the request is made, so the image service is never
    // called while it is held.
    std::lock_guard<std::mutex> hold(self->lock);
    self->sequences.push_back(Ref<>(sequence));
    self->qualities.push_back(quality);
  }
  NSURL* link = ns_cast<NSURL>(url);
  // The seed is looked up now, not when the answer comes. A url of another class or one that
  // addCover never saw gives an empty seed, and the block then gets nil.
  std::string seed = link ? coverSeedOf(link->text) : std::string();
  // trackArtwork draws a square, so one side is enough: a width of 60 points on a screen of scale
  // 2 gives 120 by 120 pixels.
  double points = size.width;
  hosts::ImageService::shared().request(self->mode.load(), [done, seed, points](bool ok) {
    Ref<UIImage> picture;
    if (ok && !seed.empty()) picture = hosts::trackArtwork(seed, points);
    callBlock<void>(done, static_cast<id>(picture.get()));
  });
  return Ref<>(sequence);
}

}  // namespace

Class trackClass() {
  return objc::namedClass<"GPMTrack">();
}
Class appDelegateClass() {
  return objc::namedClass<"GPMAppDelegate">();
}
Class appServiceManagerClass() {
  return objc::namedClass<"GPMAppServiceManager">();
}
Class imageFetcherClass() {
  return objc::namedClass<"GPMImageFetcher">();
}

std::string coverSeedOf(const std::string& url) {
  Covers& c = covers();
  std::lock_guard<std::mutex> hold(c.lock);
  // Uses find because operator[] would add an empty entry for every unknown URL. The text is
  // copied out while the lock is held.
  auto it = c.seeds.find(url);
  return it == c.seeds.end() ? std::string() : it->second;
}

void addCover(const std::string& url, const std::string& seed) {
  Covers& c = covers();
  std::lock_guard<std::mutex> hold(c.lock);
  // Adding a URL again replaces its seed; for a track made twice, that is the same text.
  c.seeds[url] = seed;
}

void registerTrackClass() {
  ClassBuilder("GPMTrack", "NSObject")
      .storage<Track>()
      .method<&hosts::getter<&Track::title>>("title", "@@:")
      .method<&hosts::getter<&Track::albumArtist>>("albumArtistString", "@@:")
      .method<&hosts::getter<&Track::albumArtURL>>("albumArtURLString", "@@:")
      .method<&isEqual>("isEqual:", "B@:@")
      .method<&hash>("hash", "Q@:")
      .build();
}

void registerServiceClasses() {
  ClassBuilder("GPMOperationSequence", "NSObject").build();
  ClassBuilder("GPMImageFetcher", "NSObject")
      .storage<ImageFetcher>()
      .method<&fetchImage>("fetchImageWithURL:size:quality:operationSequence:completionHandler:",
                           "@@:@{CGSize=dd}q@@?")
      .build();
  ClassBuilder("GPMAppServiceManager", "NSObject")
      .storage<AppServiceManager>()
      .method<&hosts::getter<&AppServiceManager::imageFetcher>>("imageFetcher", "@@:")
      .build();
  ClassBuilder("GPMAppDelegate", "NSObject")
      .storage<AppDelegate>()
      .method<&hosts::getter<&AppDelegate::musicQueueManager>>("musicQueueManager", "@@:")
      .method<&hosts::getter<&AppDelegate::appServiceManager>>("appServiceManager", "@@:")
      .build();
}

Ref<> makeTrack(const hosts::TrackInfo& info) {
  registerClasses();
  Ref<Track> track = ref_cast<Track>(class_createInstance(trackClass(), 0));
  track->info = info;
  track->title = NSString::make(info.title);
  track->albumArtist = NSString::make(info.artist);
  // The key depends on title and artist alone, so two tracks made from the same info are separate
  // objects with equal ids and the same art URL.
  std::string key = std::to_string(std::hash<std::string>()(hosts::artworkSeed(info)));
  track->trackId = NSString::make("gpm:" + key);
  std::string url = "https://lh3.googleusercontent.com/art/" + key;
  track->albumArtURL = NSString::make(url);
  // The lookup matches the whole URL string, so the cover is filed under exactly the text put in
  // albumArtURL, before anyone can receive the track and ask for its picture.
  addCover(url, hosts::artworkSeed(info));
  return track;
}

hosts::TrackInfo trackInfo(id track) {
  // An object of another class gives an empty TrackInfo, since its storage cannot be read as a
  // Track.
  if (!foundation::isKindOf(track, trackClass())) return {};
  return static_cast<Track*>(track)->info;
}

}  // namespace google_play_music
