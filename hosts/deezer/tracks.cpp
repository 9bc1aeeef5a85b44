// DeezerTrack, _TtC6Deezer18DeezerIllustration and DZRNowPlayingArtwork: the
// Deezer app's tracks, their covers, and their lock-screen pictures.
#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/deezer/classes.h"
#include "hosts/deezer/deezer_host.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/getter.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

namespace deezer {
namespace {

// The lock-screen picture is drawn from its own seed, so that it differs
// from the track's cover.
std::string nowPlayingSeed(const hosts::TrackInfo& track) {
  // makeTrack and nowPlayingPixels both take the seed from here, so the picture a track object
  // returns and the pixels computed without one start from the same seed.
  return hosts::artworkSeed(track) + "/now-playing";
}

Ref<> imageWithSize(NowPlayingArtwork* self, SEL, CGSize size) {
  // Only the width sets the size of the picture; the height is not used.
  return hosts::trackArtwork(self->seed, size.width);
}

}  // namespace

Class trackClass() {
  return objc::namedClass<"DeezerTrack">();
}

void registerTrackClasses() {
  // Has storage but no methods: the illustration manager reads the seed directly from the object.
  ClassBuilder("_TtC6Deezer18DeezerIllustration", "NSObject").storage<Illustration>().build();
  ClassBuilder("DZRNowPlayingArtwork", "NSObject")
      .storage<NowPlayingArtwork>()
      .method<&imageWithSize>("imageWithSize:", "@@:{CGSize=dd}")
      .build();
  ClassBuilder("DeezerTrack", "NSObject")
      .storage<Track>()
      .method<&hosts::getter<&Track::trackID>>("trackID", "@@:")
      .method<&hosts::getter<&Track::title>>("title", "@@:")
      .method<&hosts::getter<&Track::artistName>>("artistName", "@@:")
      .method<&hosts::getter<&Track::illustrations>>("illustrations", "@@:")
      .method<&hosts::getter<&Track::nowPlayingArtwork>>("nowPlayingArtwork", "@@:")
      .build();
}

Ref<> makeTrack(const hosts::TrackInfo& info) {
  // Lets a track be made before any host exists, since the class lookups below need the
  // registration.
  registerClasses();
  static std::atomic<unsigned> serial{0};
  Ref<Track> track = ref_cast<Track>(class_createInstance(trackClass(), 0));
  track->info = info;
  track->title = NSString::make(info.title);
  track->artistName = NSString::make(info.artist);
  // The counter is raised before use, so the first track is dzr:1. Two tracks made from the same
  // title and artist get different ids, which lets replacePlayables tell duplicates apart when it
  // orders by id.
  track->trackID = NSString::make("dzr:" + std::to_string(++serial));
  Ref<Illustration> cover = ref_cast<Illustration>(
      class_createInstance(objc_getClass("_TtC6Deezer18DeezerIllustration"), 0));
  cover->seed = hosts::artworkSeed(info);
  track->illustrations = NSArray::of({cover.get()});
  Ref<NowPlayingArtwork> artwork =
      ref_cast<NowPlayingArtwork>(class_createInstance(objc_getClass("DZRNowPlayingArtwork"), 0));
  artwork->seed = nowPlayingSeed(info);
  track->nowPlayingArtwork = artwork;
  return track;
}

hosts::TrackInfo trackInfo(id track) {
  // An object of another class gives an empty TrackInfo, so DeezerHost::queue still returns one
  // entry per item and its indexes match the queuer's.
  if (!foundation::isKindOf(track, trackClass())) return {};
  return static_cast<Track*>(track)->info;
}

uikit::Pixels nowPlayingPixels(const hosts::TrackInfo& track, uint32_t width, uint32_t height) {
  return uikit::generateArtworkPixels(nowPlayingSeed(track), width, height);
}

}  // namespace deezer
