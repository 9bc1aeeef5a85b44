// The rest of the Spotify app's objects that the queue depends on: the app
// delegate and its remote-control delegate, the queue interactor and service,
// the image-loader factory and its loaders, the bar view controller, the audio
// session controller, and the app's placeholder cover.
#include <atomic>
#include <string>

#include "foundation/ns_cast.h"
#include "hosts/kit/artwork.h"
#include "hosts/kit/image_service.h"
#include "hosts/spotify/classes.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/runtime.h"
#include "uikit/UIImage.h"
#include "uikit/artwork_generator.h"

namespace spotify {
namespace {

// Answers lookups that start at the application object and end at the queue view model or an image
// loader. The path goes from the application's delegate to its remote-control delegate and forks
// there: the interactor leads to the view model, the service to the loader factory. The getters
// only return fields, which SpotifyHost's constructor fills, so that wiring has to come first. An
// image request looks up its cover on the calling thread and makes the picture in the service's
// callback. The artwork mode and the request counter are process-wide, so the loaders share them.
std::atomic<hosts::ArtworkMode>& loaderMode() {
  static std::atomic<hosts::ArtworkMode> mode{hosts::ArtworkMode::kOk};
  return mode;
}
// Atomic, so two threads asking for images at once still get different tokens.
std::atomic<long>& requestCounter() {
  static std::atomic<long> counter{0};
  return counter;
}

Ref<> interactorTarget(QueueInteractor* self, SEL) {
  return self->target;
}
Ref<> queueInteractor(RemoteControlDelegate* self, SEL) {
  return self->queueInteractor;
}
Ref<> queueService(RemoteControlDelegate* self, SEL) {
  return self->queueService;
}
Ref<> glueImageLoaderFactory(QueueService* self, SEL) {
  return self->imageLoaderFactory;
}
Ref<> remoteControlDelegate(AppDelegate* self, SEL) {
  return self->remoteControlDelegate;
}
// The app's category on UIApplication: its delegate's remote-control delegate.
Ref<> applicationRemoteControlDelegate(id self, SEL) {
  Ref<> delegate = msgSend<Ref<>>(self, "delegate"_sel);
  // Any object can be the delegate, so it is asked before the message is sent; no delegate, or one
  // without the method, gives nil.
  if (!delegate ||
      !msgSend<BOOL>(delegate, "respondsToSelector:"_sel, "remoteControlDelegate"_sel)) {
    return nil;
  }
  return msgSend<Ref<>>(delegate, "remoteControlDelegate"_sel);
}

// Each call makes a fresh loader. The identifier is only stored on it and plays no part in
// choosing the picture.
Ref<> createImageLoader(id self, SEL, id sourceIdentifier) {
  Ref<ImageLoader> loader =
      ref_cast<ImageLoader>(class_createInstance(objc_getClass("SPTGLUEImageLoader"), 0));
  loader->sourceIdentifier = sourceIdentifier;
  return loader;
}

Ref<> loaderSourceIdentifier(ImageLoader* self, SEL) {
  return self->sourceIdentifier;
}

Ref<> loadImage(ImageLoader* self, SEL, id url, CGSize size, Block* completion) {
  Ref<Block> done(completion);
  Ref<> absolute = msgSend<Ref<>>(url, "absoluteString"_sel);
  NSString* text = ns_cast<NSString>(absolute);
  std::string seed;
  // The cover is looked up now, so the callback needs only the captured seed and not the URL. An
  // unknown URL still makes a request, which ends with nil.
  bool known = text && findCover(text->str(), &seed);
  // The artwork takes a single length, so the longer side counts: 40 by 60 points asks for 60.
  double points = size.width > size.height ? size.width : size.height;
  Ref<ImageLoader> loader(self);  // a loader stays alive while it has requests
  // The mode is read when the request is made; a later setLoaderMode does not change this one.
  hosts::ImageService::shared().request(loaderMode().load(),
                                        [loader, done, known, seed, points](bool ok) {
                                          Ref<UIImage> picture;
                                          // The picture stays nil when the download failed or the
                                          // cover is unknown, and the block is still called with
                                          // it.
                                          if (ok && known)
                                            picture = hosts::trackArtwork(seed, points);
                                          callBlock<void>(done, static_cast<id>(picture.get()));
                                        });
  // fetch_add returns the old value, so adding 1 makes the first token request-1. The request has
  // already been handed over, and nothing here holds its callback back until the caller has the
  // token.
  return NSString::make("request-" + std::to_string(requestCounter().fetch_add(1) + 1));
}

void viewDidLoad(BarViewController* self, SEL) {
  self->viewLoaded = true;
}
void loadViewIfNeeded(BarViewController* self, SEL) {
  if (self->viewLoaded) return;
  // Sent as a message rather than called directly, so a hooked viewDidLoad runs too. The flag is
  // set in viewDidLoad alone: a replacement that skips the original leaves it false, and the next
  // call sends the message again.
  msgSend<void>(self, "viewDidLoad"_sel);
}
BOOL isViewLoaded(BarViewController* self, SEL) {
  return self->viewLoaded;
}

void audioSessionStateDidChange(AudioSessionController* self, SEL, id player, id state,
                                id oldState) {
  // Relaxed order is enough, because the count stands alone and no other data is published through
  // it.
  self->stateChanges.fetch_add(1, std::memory_order_relaxed);
}

Ref<> placeholderWithSize(Class, SEL, NSInteger size) {
  // Size class 0 is the small cover; larger classes double it.
  double points = 60.0;
  // Size class 1 gives 120 points and 3 gives 480. The cap of four doublings holds larger classes
  // at 960, and a negative class stays at 60.
  for (NSInteger i = 0; i < size && i < 4; ++i) points *= 2;
  return hosts::trackArtwork("placeholder", points);
}

}  // namespace

void setLoaderMode(hosts::ArtworkMode mode) {
  loaderMode() = mode;
}

uikit::Pixels placeholderPixels() {
  // Asks through the class method, so the pixels are those that any other sender of the message
  // would get, hooks included.
  Ref<> image =
      msgSend<Ref<>>(objc_getClass("UIImage"), "trackSPTPlaceholderWithSize:"_sel, NSInteger{0});
  UIImage* picture = ns_cast<UIImage>(image);
  return picture ? picture->pixels() : uikit::Pixels();
}

// Each type string has to agree with its function's signature after self and the selector; a
// changed parameter needs both edited.
void registerServiceClasses() {
  ClassBuilder("SPTQueueInteractorImplementation", "NSObject")
      .storage<QueueInteractor>()
      .method<&interactorTarget>("target", "@@:")
      .build();
  ClassBuilder("SPTQueueServiceImplementation", "NSObject")
      .storage<QueueService>()
      .method<&glueImageLoaderFactory>("glueImageLoaderFactory", "@@:")
      .build();
  ClassBuilder("SPTRemoteControlDelegateImplementation", "NSObject")
      .storage<RemoteControlDelegate>()
      .method<&queueInteractor>("queueInteractor", "@@:")
      .method<&queueService>("queueService", "@@:")
      .build();
  ClassBuilder("SPTGLUEImageLoaderFactoryImplementation", "NSObject")
      .method<&createImageLoader>("createImageLoaderForSourceIdentifier:", "@@:@")
      .build();
  ClassBuilder("SPTGLUEImageLoader", "NSObject")
      .storage<ImageLoader>()
      .method<&loadImage>("loadImageForURL:imageSize:completion:", "@@:@{CGSize=dd}@?")
      .method<&loaderSourceIdentifier>("sourceIdentifier", "@@:")
      .build();
  ClassBuilder("SpotifyAppDelegate", "NSObject")
      .storage<AppDelegate>()
      .method<&remoteControlDelegate>("remoteControlDelegate", "@@:")
      .build();
  ClassBuilder("SPBarViewController", "NSObject")
      .storage<BarViewController>()
      .method<&viewDidLoad>("viewDidLoad", "v@:")
      .method<&loadViewIfNeeded>("loadViewIfNeeded", "v@:")
      .method<&isViewLoaded>("isViewLoaded", "B@:")
      .build();
  // The selector is the one the player sends to its observers, so it must stay identical to the
  // one in stateChanged.
  ClassBuilder("GaiaLocalAudioSessionController", "NSObject")
      .storage<AudioSessionController>()
      .method<&audioSessionStateDidChange>("player:stateDidChange:fromState:", "v@:@@@")
      .build();
  // The app's own categories on UIApplication and UIImage.
  addMethod<&applicationRemoteControlDelegate>(objc_getClass("UIApplication"),
                                               "remoteControlDelegate"_sel, "@@:");
  // A class method lives on the metaclass, which object_getClass returns for a class; added to
  // UIImage itself, it would become an instance method.
  addMethod<&placeholderWithSize>(object_getClass(reinterpret_cast<id>(objc_getClass("UIImage"))),
                                  "trackSPTPlaceholderWithSize:"_sel, "@@:q");
}

}  // namespace spotify
