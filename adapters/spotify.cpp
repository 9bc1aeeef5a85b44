// The Spotify adapter (host bundle identifier com.spotify.client).
//
// Its home object is the app's queue view model,
// SPTQueueViewModelImplementation: every added method and property goes
// onto that class. The adapter makes the view model follow the player at all
// times (it registers it as a player observer, switches its updates on, and
// turns the app's disableUpdates into a no-op), so every player state change
// reaches fetchOndeckForState:. The next track is the first element of the
// player state's `future`; artwork comes from an image loader made by the
// app's own factory, with the app's placeholder when the loader gives no
// image; skipping removes one track through the view model's removeTracks:.
#include <memory>
#include <mutex>

#include "adapters/apps.h"
#include "adapters/framework/adapter.h"
#include "uikit/UIKit.h"

namespace adapters::spotify {

namespace {

using BarViewController = Host<"SPBarViewController">;
using QueueViewModel = Host<"SPTQueueViewModelImplementation">;
using LocalAudioSession = Host<"GaiaLocalAudioSessionController">;

// The artwork request's size, and the argument of trackSPTPlaceholderWithSize:.
constexpr CGSize kArtworkSize{60.0, 60.0};
constexpr long long kPlaceholderSize = 0;

void skipHandler();
void updateHandler();
void setUpViewModel(id barViewController);
void fetchForNewState(id viewModel, id player, id state, id fromState);
void fetchViewModelForNewState(id session, id player, id state, id fromState);
void fetchOndeck(id self, SEL);
void fetchOndeckForState(id self, SEL, id state);
void sendOndeckMetadata(id self, SEL, id track);
void skipNext(id self, SEL);

// The last image that a loader gave one request, shared by the calls of its
// completion.
class LastImage {
 public:
  // Keeps `loaded` when it is an image; returns the image to send: `loaded`,
  // else the last one kept (nil before any).
  Ref<> exchange(id loaded) {
    std::lock_guard lock(mutex_);
    if (loaded) image_ = Ref<>(loaded);
    return image_;
  }

 private:
  std::mutex mutex_;
  Ref<> image_;  // guarded by mutex_
};

}  // namespace

using StateChange = void(id player, id state, id fromState);

std::span<const Step> steps() {
  static const Step kSteps[] = {
      QueueViewModel::handlers<skipHandler, updateHandler>(),
      BarViewController::hook<"viewDidLoad", void()>::after<setUpViewModel>(),
      QueueViewModel::hook<"player:stateDidChange:fromState:",
                           StateChange>::after<fetchForNewState>(),
      QueueViewModel::method<"fetchOndeck", fetchOndeck>("v@:"),
      QueueViewModel::method<"fetchOndeckForState:", fetchOndeckForState>("v@:@"),
      QueueViewModel::method<"skipNext", skipNext>("v@:"),
      QueueViewModel::method<"sendOndeckMetadata:", sendOndeckMetadata>("v@:@"),
      // Once enabled, the view model stays enabled.
      QueueViewModel::hook<"disableUpdates", void()>::returnsAtOnce(),
      QueueViewModel::property<"imageLoader", "setImageLoader:">(),
      QueueViewModel::property<"lastSentTrack", "setLastSentTrack:">(),
      LocalAudioSession::hook<"player:stateDidChange:fromState:",
                              StateChange>::after<fetchViewModelForNewState>(),
  };
  return kSteps;
}

InstallReport install() {
  return installSteps(steps());
}

namespace {

// The app's remote-control delegate, through the shared application (the
// app's own method, which a missing class of the app would leave out).
Ref<> remoteControlDelegate() {
  Ref<> application = msgSend<Ref<>>(objc_getClass("UIApplication"), "sharedApplication"_sel);
  return sendIfAnswered<Ref<>>(application, "remoteControlDelegate"_sel);
}

// The queue view model, reached through the app: nil wherever a step gives nil.
Ref<> viewModel() {
  Ref<> interactor = sendIfAnswered<Ref<>>(remoteControlDelegate(), "queueInteractor"_sel);
  return sendIfAnswered<Ref<>>(interactor, "target"_sel);
}

Ref<> player(id viewModel) {
  return objectIvar(viewModel, "_player");
}

void skipHandler() {
  msgSend<void>(viewModel(), "skipNext"_sel);
}

void updateHandler() {
  if (Ref<> model = viewModel()) msgSend<void>(model, "fetchOndeck"_sel);
}

// After the bar's view loaded: give the view model an image loader of its
// own, make it observe the player, and switch its updates on.
void setUpViewModel(id) {
  Ref<> model = viewModel();
  Ref<> queueService = sendIfAnswered<Ref<>>(remoteControlDelegate(), "queueService"_sel);
  Ref<> factory = sendIfAnswered<Ref<>>(queueService, "glueImageLoaderFactory"_sel);
  Ref<> loader = sendIfAnswered<Ref<>>(factory, "createImageLoaderForSourceIdentifier:"_sel,
                                       "se.quillstone.ondeck"_ns);
  msgSend<void>(model, "setImageLoader:"_sel, loader);
  msgSend<void>(player(model), "addPlayerObserver:"_sel, model);
  msgSend<void>(model, "enableUpdates"_sel);
}

// Both take every argument of the state change, so the hook holds all three
// until it returns, whatever the app's own implementation released.
void fetchForNewState(id viewModel, id, id state, id) {
  msgSend<void>(viewModel, "fetchOndeckForState:"_sel, state);
}

void fetchViewModelForNewState(id, id, id state, id) {
  msgSend<void>(viewModel(), "fetchOndeckForState:"_sel, state);
}

// Forgets the last-sent track, then fetches for the player's current state:
// the update method.
void fetchOndeck(id self, SEL) {
  Ref<> current = player(self);
  msgSend<void>(self, "setLastSentTrack:"_sel, nil);
  Ref<> state = msgSend<Ref<>>(current, "state"_sel);
  msgSend<void>(self, "fetchOndeckForState:"_sel, state);
}

void fetchOndeckForState(id self, SEL, id state) {
  Ref<> future = msgSend<Ref<>>(state, "future"_sel);
  if (msgSend<NSUInteger>(future, "count"_sel) == 0) {
    sendNoNextTrack(self);  // the last-sent track stays as it is
    return;
  }
  Ref<> first = msgSend<Ref<>>(future, "objectAtIndex:"_sel, NSUInteger{0});
  if (isSameTrack(first, msgSend<Ref<>>(self, "lastSentTrack"_sel))) {
    noteNewestFetch(self, first);  // a request for it that still waits may send
    return;
  }
  msgSend<void>(self, "sendOndeckMetadata:"_sel,
                msgSend<Ref<>>(future, "objectAtIndex:"_sel, NSUInteger{0}));
}

// Records the track as last sent, then loads its artwork and sends from the
// loader's completion; without a loader nothing is sent.
void sendOndeckMetadata(id self, SEL, id track) {
  // Recorded first: a fetch while the artwork loads finds the track already sent.
  msgSend<void>(self, "setLastSentTrack:"_sel, track);
  Ref<> title = msgSend<Ref<>>(track, "trackTitle"_sel);
  Ref<> subtitle = msgSend<Ref<>>(track, "artistTitle"_sel);

  Ref<> loader = msgSend<Ref<>>(self, "imageLoader"_sel);
  SEL load = "loadImageForURL:imageSize:completion:"_sel;
  if (!msgSend<BOOL>(loader, "respondsToSelector:"_sel, load)) return;

  // The loader may call the completion more than once, from several threads
  // at once: each call sends a dictionary of its own, the track's entries
  // and that call's image. A call without an image sends the last image
  // that the loader gave, or, before any, the app's placeholder, which is
  // asked for only then: a request waiting for a slow loader holds no
  // picture. The completion needs nothing of the view model, so it sends
  // even when the view model has gone meanwhile; while the view model lives,
  // it sends only for the track that its newest fetch chose.
  auto given = std::make_shared<LastImage>();
  Ref<Block> done = trackCompletion<void(id)>(self, track, [title, subtitle, given](id loaded) {
    Ref<> image = given->exchange(loaded);
    if (!image) {
      image = sendIfAnswered<Ref<>>(objc_getClass("UIImage"), "trackSPTPlaceholderWithSize:"_sel,
                                    kPlaceholderSize);
    }
    sendNextTrackMetadata(TrackMetadata()
                              .title(title.get())
                              .subtitle(subtitle.get())
                              .artwork(image.get())
                              .dictionary());
  });
  Ref<> url = msgSend<Ref<>>(track, "coverArtURL"_sel);
  sendDiscardingResult(loader, load, url, kArtworkSize, done.get());
}

// The first track of the first non-empty list, futureTracks before
// upNextTracks; each list is asked afresh of the data source.
Ref<> tracksOf(id self, SEL list) {
  return msgSend<Ref<>>(msgSend<Ref<>>(self, "dataSource"_sel), list);
}

// Removes the first upcoming track of the view model's data source; sends
// nothing itself (the player's state change reaches the hooks).
void skipNext(id self, SEL) {
  SEL chosen = "futureTracks"_sel;
  if (msgSend<NSUInteger>(tracksOf(self, chosen), "count"_sel) == 0) {
    chosen = "upNextTracks"_sel;
    if (msgSend<NSUInteger>(tracksOf(self, chosen), "count"_sel) == 0) return;
  }
  Ref<> track = msgSend<Ref<>>(tracksOf(self, chosen), "objectAtIndex:"_sel, NSUInteger{0});
  Ref<> tracks = msgSend<Ref<>>(objc_getClass("NSArray"), "arrayWithObject:"_sel, track);
  Ref<> set = msgSend<Ref<>>(objc_getClass("NSSet"), "setWithArray:"_sel, tracks);
  sendDiscardingResult(self, "removeTracks:"_sel, set);
}

}  // namespace

}  // namespace adapters::spotify
