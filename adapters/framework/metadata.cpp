#include "adapters/framework/metadata.h"

#include "adapters/framework/adapter.h"
#include "uikit/UIKit.h"

namespace adapters {

TrackMetadata::TrackMetadata()
    : dictionary_(msgSend<Ref<>>(objc_getClass("NSMutableDictionary"), "dictionary"_sel)) {}

TrackMetadata& TrackMetadata::set(NSString* key, id value) {
  // Unlike setObject:forKey:, which throws on nil, this form takes nil and removes whatever the
  // key held before.
  msgSend<void>(dictionary_, "setObject:forKeyedSubscript:"_sel, value, key);
  return *this;
}

TrackMetadata& TrackMetadata::artwork(id image) {
  if (image) set(kArtwork, UIImagePNGRepresentation(image));
  return *this;
}

TrackMetadata& TrackMetadata::skipable(bool value) {
  Ref<> number = msgSend<Ref<>>(objc_getClass("NSNumber"), "numberWithBool:"_sel, BOOL{value});
  return set(kSkipable, number);
}

LastSentProperty lastSentTrack() {
  return {"lastSentTrack"_sel, "setLastSentTrack:"_sel};
}

bool recordIfNotLastSent(id home, id track, LastSentProperty property) {
  if (!track) return false;
  if (isSameTrack(track, msgSend<Ref<>>(home, property.getter))) {
    // Chosen again: a request for it that still waits may send.
    noteNewestFetch(home, track);
    return false;
  }
  msgSend<void>(home, property.setter, track);
  return true;
}

}  // namespace adapters
