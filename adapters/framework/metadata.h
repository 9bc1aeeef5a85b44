// The track metadata dictionary that a serialise method builds, and the
// last-sent record that keeps an unchanged next track from being sent twice.
//
//   return TrackMetadata()
//       .title(msgSend<Ref<>>(song, "title"_sel))
//       .subtitle(msgSend<Ref<>>(song, "artistName"_sel))
//       .artwork(image)                 // its PNG, when there is an image
//       .skipable(false)                // where the adapter states it
//       .dictionary();
//
//   if (!recordIfNotLastSent(self, next)) return;   // the same as last sent: stop
//
// Every entry is stored by keyed subscript, so a nil value leaves its key out.
#pragma once

#include "client/Ondeck.h"
#include "objc/message.h"

namespace adapters {

class TrackMetadata {
 public:
  TrackMetadata();  // a new, empty mutable dictionary
  TrackMetadata& title(id value) { return set(kTitle, value); }
  TrackMetadata& subtitle(id value) { return set(kSubtitle, value); }
  // The image's PNG representation; nothing for a nil image.
  TrackMetadata& artwork(id image);
  // A boolean number under "skipable".
  TrackMetadata& skipable(bool value);
  TrackMetadata& set(NSString* key, id value);
  // The dictionary built so far (the same object on every call).
  Ref<> dictionary() const { return dictionary_; }

 private:
  Ref<> dictionary_;
};

// The selectors of a last-sent property.
struct LastSentProperty {
  SEL getter;
  SEL setter;
};
// lastSentTrack / setLastSentTrack:, the usual one.
LastSentProperty lastSentTrack();

// Whether `track` is another track than the home object's last-sent one (as
// isEqual: tells); if it is, records it as the last-sent one at once. A nil
// track is never recorded and gives false.
bool recordIfNotLastSent(id home, id track, LastSentProperty property = lastSentTrack());

}  // namespace adapters
