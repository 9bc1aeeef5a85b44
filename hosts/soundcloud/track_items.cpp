// SCTrackItem: the tracks of the SoundCloud app's play queue.
#include "foundation/NSURL.h"
#include "foundation/ns_cast.h"
#include "hosts/kit/artwork_url.h"
#include "hosts/soundcloud/classes.h"
#include "hosts/soundcloud/soundcloud_host.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace soundcloud {
namespace {

// Each item holds its track twice: as the Foundation objects its Objective-C methods return, and
// as the plain TrackInfo that the driver reads back. makeTrackItem fills both from the same track,
// and nothing here changes them afterwards.
Ref<> title(TrackItem* self, SEL) {
  return self->title;
}
Ref<> artistName(TrackItem* self, SEL) {
  return self->artistName;
}
Ref<> artworkURL(TrackItem* self, SEL) {
  return self->artworkURL;
}

}  // namespace

Class trackItemClass() {
  return objc::namedClass<"SCTrackItem">();
}

void registerTrackItemClass() {
  ClassBuilder("SCTrackItem", "NSObject")
      .storage<TrackItem>()
      .method<&title>("title", "@@:")
      .method<&artistName>("artistName", "@@:")
      .method<&artworkURL>("artworkURL", "@@:")
      .build();
}

Ref<> makeTrackItem(const hosts::TrackInfo& track) {
  // The class is looked up by name below, so it has to be registered first.
  registerClasses();
  Ref<TrackItem> item = ref_cast<TrackItem>(class_createInstance(trackItemClass(), 0));
  item->info = track;
  item->title = NSString::make(track.title);
  item->artistName = NSString::make(track.artist);
  item->artworkURL = NSURL::parse(hosts::artworkURL("i1.sndcdn.test", track, kArtworkPoints));
  return item;
}

hosts::TrackInfo trackItemInfo(id item) {
  // The cast below is valid only for SCTrackItem storage; an object of another class gives an
  // empty TrackInfo.
  if (!foundation::isKindOf(item, trackItemClass())) return {};
  return static_cast<TrackItem*>(item)->info;
}

}  // namespace soundcloud
