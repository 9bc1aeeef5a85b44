// MPNowPlayingInfoCenter: what the system shows as now playing, one center per
// player (the app's default one, and one per player identifier).
//
//   Ref<> center = msgSend<Ref<>>(objc_getClass("MPNowPlayingInfoCenter"), "defaultCenter"_sel);
//   Ref<NSDictionary> info = msgSend<Ref<NSDictionary>>(center, "nowPlayingInfo"_sel);
//   msgSend<void>(center, "setNowPlayingInfo:"_sel, changedCopy);
//
// Messages: class methods defaultCenter ("@@:") and infoCenterForPlayerID:
// ("@@:@": the same center for equal identifiers, a different one per
// identifier, nil for a nil or non-string identifier); instance methods
// nowPlayingInfo ("@@:", nil until set) and setNowPlayingInfo: ("v@:@").
// The center keeps an immutable copy of the dictionary it is given, so the
// caller may go on changing its own; nil, or anything that is not a
// dictionary, clears the information.
//
// Threading: any thread may read or set a center's information at any time.
#pragma once

#include <mutex>
#include <string_view>

#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "objc/message.h"

// The key of the elapsed time (an NSNumber of seconds) in now-playing information.
extern NSString* MPNowPlayingInfoPropertyElapsedPlaybackTime;

struct MPNowPlayingInfoCenter : objc_object {
  mutable std::mutex lock;  // guards info
  Ref<NSDictionary> info;   // the current information, immutable; nil when none

  static Class cls();
  // The app's own center (made on first use, never freed).
  static MPNowPlayingInfoCenter* defaultCenter();
  // The center of one player (made on first use, never freed).
  static MPNowPlayingInfoCenter* forPlayer(std::string_view playerID);

  Ref<NSDictionary> nowPlayingInfo() const;
  void setNowPlayingInfo(id dictionary);
};
