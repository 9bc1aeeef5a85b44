// SPTQueueViewModelImplementation and its data source: the model behind the
// Spotify app's queue screen. While its updates are on, every player state
// change refreshes the lists that the screen shows; while they are off, the
// lists stay as they were.
#include <algorithm>

#include "foundation/NSArray.h"
#include "foundation/ns_cast.h"
#include "hosts/spotify/classes.h"
#include "hosts/spotify/spotify_host.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace spotify {
namespace {

// `future` holds the queued tracks first, then the context's upcoming ones. The
// screen lists them in the same order: futureTracks are the queued tracks (they
// play next), upNextTracks the context's tracks after them, so futureTracks
// followed by upNextTracks is `future`.
void refresh(QueueViewModel* self, id state) {
  auto* source = static_cast<DataSource*>(self->dataSource.get());
  Ref<> futureList = msgSend<Ref<>>(state, "future"_sel);
  Ref<> queuedList = msgSend<Ref<>>(state, "queued"_sel);
  NSArray* future = ns_cast<NSArray>(futureList);
  NSArray* queued = ns_cast<NSArray>(queuedList);
  std::vector<Ref<>> upcoming = future ? future->items : std::vector<Ref<>>();
  size_t queuedCount = std::min(queued ? queued->items.size() : 0, upcoming.size());
  auto split = upcoming.begin() + static_cast<long>(queuedCount);
  source->futureTracks = NSArray::make(std::vector<Ref<>>(upcoming.begin(), split));
  source->upNextTracks = NSArray::make(std::vector<Ref<>>(split, upcoming.end()));
}

Ref<> dataSource(QueueViewModel* self, SEL) {
  return self->dataSource;
}

BOOL removeTracks(QueueViewModel* self, SEL, id tracks) {
  return msgSend<BOOL>(self->_player, "removeTracks:"_sel, tracks);
}

void enableUpdates(QueueViewModel* self, SEL) {
  self->updatesEnabled = true;
  refresh(self, msgSend<Ref<>>(self->_player, "state"_sel));
}

void disableUpdates(QueueViewModel* self, SEL) {
  self->updatesEnabled = false;
}

BOOL updatesEnabled(QueueViewModel* self, SEL) {
  return self->updatesEnabled;
}

void stateDidChange(QueueViewModel* self, SEL, id player, id state, id oldState) {
  if (self->stubbed.load(std::memory_order_relaxed)) return;
  if (self->updatesEnabled) refresh(self, state);
}

Ref<> futureTracks(DataSource* self, SEL) {
  return self->futureTracks;
}
Ref<> upNextTracks(DataSource* self, SEL) {
  return self->upNextTracks;
}

}  // namespace

Class dataSourceClass() {
  return objc::namedClass<"SPTQueueViewModelDataSource">();
}
Class queueViewModelClass() {
  return objc::namedClass<"SPTQueueViewModelImplementation">();
}

void registerQueueViewModelClasses() {
  ClassBuilder("SPTQueueViewModelDataSource", "NSObject")
      .storage<DataSource>()
      .method<&futureTracks>("futureTracks", "@@:")
      .method<&upNextTracks>("upNextTracks", "@@:")
      .build();
  ClassBuilder("SPTQueueViewModelImplementation", "NSObject")
      .storage<QueueViewModel>()
      .ivar("_player", &QueueViewModel::_player)
      .method<&dataSource>("dataSource", "@@:")
      .method<&removeTracks>("removeTracks:", "B@:@")
      .method<&enableUpdates>("enableUpdates", "v@:")
      .method<&disableUpdates>("disableUpdates", "v@:")
      .method<&updatesEnabled>("updatesEnabled", "B@:")
      .method<&stateDidChange>("player:stateDidChange:fromState:", "v@:@@@")
      .build();
}

}  // namespace spotify
