// The Podcasts driver: each user action goes through the manifest's and the
// controller's own methods, as the app's screens send them.
#include "hosts/podcasts/podcasts_host.h"

#include <mutex>

#include "hosts/podcasts/classes.h"
#include "objc/runtime.h"

namespace podcasts {

// Drives the simulated app as its user would: a step first checks that a manifest exists, then its
// arguments, and then messages the manifest, which edits the list and posts the change. The
// manifest's own methods ignore bad input silently, so these checks are what turn a mistake into
// an error the user can read. The host keeps no copy of the queue; it reads the manifest through
// the shared controller each time, and both are absent until launch() has run. The call_once lets
// any number of hosts and makeEpisode calls share one registration.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerEpisodeClasses();
    registerControllerClasses();
  });
}

PodcastsHost::PodcastsHost()
    : PlayOrderDriver(&episodeInfo, {.noNext = "next: the current episode is the last one",
                                     .noPrevious = "previous: no episode before the current one"}) {
  registerClasses();
  delegate_ = msgSend<Ref<>>(appDelegateClass(), "new"_sel);
}

PodcastsHost::~PodcastsHost() = default;

void PodcastsHost::launch() {
  msgSend<BOOL>(delegate_, "application:didFinishLaunchingWithOptions:"_sel, nil, nil);
}

id PodcastsHost::controller() const {
  return sharedControllerIfMade();
}

id PodcastsHost::manifest() const {
  id c = controller();
  // Reads the field instead of sending `manifest`, so the driver still works when
  // setCompositeManifest has made the controller stop answering that selector. The caller gets a
  // plain pointer and owns nothing.
  return c ? static_cast<PlaybackQueueController*>(c)->manifest.get() : nil;
}

void PodcastsHost::releaseController() {
  forgetSharedController();
}

hosts::StepResult PodcastsHost::ready(const char* step) const {
  if (manifest()) return hosts::StepResult::done();
  return hosts::StepResult::failed(std::string(step) + ": the app has no manifest (not launched)");
}

const hosts::PlayOrder* PodcastsHost::playOrder() const {
  id m = manifest();
  return m ? &static_cast<Manifest*>(m)->episodes : nullptr;
}

hosts::StepResult PodcastsHost::appendTrack(const hosts::TrackInfo& track) {
  msgSend<void>(manifest(), "appendEpisode:"_sel, makeEpisode(track));
  return hosts::StepResult::done();
}

hosts::StepResult PodcastsHost::insertTrack(long index, const hosts::TrackInfo& track) {
  msgSend<void>(manifest(), "insertEpisode:atIndex:"_sel, makeEpisode(track),
                static_cast<NSUInteger>(index));
  return hosts::StepResult::done();
}

hosts::StepResult PodcastsHost::playTrack(long index) {
  msgSend<void>(manifest(), "setCurrentIndex:"_sel, NSInteger{index});
  return hosts::StepResult::done();
}

hosts::StepResult PodcastsHost::stop() {
  if (hosts::StepResult r = ready("stop"); !r) return r;
  msgSend<void>(manifest(), "setCurrentIndex:"_sel, static_cast<NSInteger>(NSNotFound));
  return hosts::StepResult::done();
}

hosts::StepResult PodcastsHost::moveTrack(long from, long to) {
  msgSend<void>(manifest(), "moveEpisodeAtIndex:toIndex:"_sel, static_cast<NSUInteger>(from),
                static_cast<NSUInteger>(to));
  return hosts::StepResult::done();
}

hosts::StepResult PodcastsHost::removeTrack(long index) {
  removeEpisodeAt(static_cast<Manifest*>(manifest()), index);
  return hosts::StepResult::done();
}

hosts::StepResult PodcastsHost::shuffle(bool) {
  // Refuses both on and off, whether or not the app is launched.
  return hosts::StepResult::failed("shuffle: Podcasts plays episodes in their order");
}

hosts::StepResult PodcastsHost::setUpNextSize(long size) {
  if (hosts::StepResult r = ready("upnext-size"); !r) return r;
  if (size < 0) return hosts::StepResult::failed("upnext-size: the size cannot be negative");
  msgSend<void>(manifest(), "setUpNextSize:"_sel, static_cast<NSUInteger>(size));
  return hosts::StepResult::done();
}

hosts::StepResult PodcastsHost::setPlayingFromUpNext(bool on) {
  if (hosts::StepResult r = ready("from-upnext"); !r) return r;
  msgSend<void>(manifest(), "setPlayingFromUpNext:"_sel, BOOL{on});
  return hosts::StepResult::done();
}

void PodcastsHost::setCompositeManifest(bool composite) {
  // The flag lives on the controller, so call this after launch(); without a controller the call
  // does nothing and reports nothing.
  if (id c = controller()) static_cast<PlaybackQueueController*>(c)->composite = composite;
}

hosts::StepResult PodcastsHost::fillOtherManifest(const std::vector<hosts::TrackInfo>& episodes) {
  if (hosts::StepResult r = ready("other-manifest"); !r) return r;
  id other = static_cast<PlaybackQueueController*>(controller())->otherManifest.get();
  for (const hosts::TrackInfo& e : episodes)
    msgSend<void>(other, "appendEpisode:"_sel, makeEpisode(e));
  if (!episodes.empty()) msgSend<void>(other, "setCurrentIndex:"_sel, NSInteger{0});
  return hosts::StepResult::done();
}

void PodcastsHost::setRemoval(Removal removal) {
  // Also kept on the controller, so it too has no effect before launch().
  if (id c = controller()) static_cast<PlaybackQueueController*>(c)->removal = removal;
}

void PodcastsHost::setArtworkMode(hosts::ArtworkMode mode) {
  // The mode is global to the process: it needs no launch and stays set after this host is gone.
  setEpisodeArtworkMode(mode);
}

bool PodcastsHost::controllerMadeBeforeLaunchCode() const {
  return static_cast<AppDelegate*>(delegate_.get())->controllerBeforeLaunchCode;
}

namespace {
// Gives null while there is no shared controller; the four getters below then fall back to 0, -1
// or nil.
PlaybackQueueController* controllerOf(const PodcastsHost& host) {
  return static_cast<PlaybackQueueController*>(host.controller());
}
}  // namespace

int PodcastsHost::offsetRemovals() const {
  return controllerOf(*this) ? controllerOf(*this)->offsetRemovals.load() : 0;
}
int PodcastsHost::contentRemovals() const {
  return controllerOf(*this) ? controllerOf(*this)->contentRemovals.load() : 0;
}
long long PodcastsHost::lastOffset() const {
  return controllerOf(*this) ? controllerOf(*this)->lastOffset.load() : -1;
}
id PodcastsHost::lastCenter() const {
  return controllerOf(*this) ? controllerOf(*this)->lastCenter.get() : nil;
}

}  // namespace podcasts
