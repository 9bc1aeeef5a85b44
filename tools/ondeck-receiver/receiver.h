// The reference receiver's view of the messages it takes: each call becomes
// one JSON event, printed on a line of its own.
//
//   receiver::Describer d({.artworkDir = "/tmp/art"});
//   nlohmann::json e = d.nextTrack(args);   // {"event":"next","app":...,"title":...}
//
// Events: {"event":"next", app, title, subtitle, skipable, artwork: {bytes,
// width, height, file}} for a track (keys absent when the message lacks
// them; file only with an artwork folder, and "fileError" in its place,
// saying why, when the file could not be written: the track still counts); {"event":"none", app}
// for a message without metadata; {"event":"register", app}; and
// {"event":"error", "message": the selector, app when readable, "reason"}
// for a message that is not what the protocol says. Nothing here raises.
// Artwork is checked by decoding it, except a picture wider or taller than
// kMaxArtworkSide pixels (read from its header), which is refused as an
// error unread: decoding one of 8192x8192 takes a second and 268 MB.
// Artwork files are created new (artwork-0001.png, ...), never through a
// link and never over a file that exists: taken names are passed over.
//
// Threading: one Describer is used by one thread at a time (the receiver's
// actions run on the thread that delivers the calls).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error/result.h"
#include "objc/objc.h"

struct NSData;

namespace receiver {

// The largest artwork side, in pixels, that the receiver decodes.
inline constexpr uint32_t kMaxArtworkSide = 4096;
// How many taken artwork file names are passed over before giving up.
inline constexpr int kArtworkNameTries = 10000;

// An event, its keys in the order they are set ("event" first), as printed.
using Event = nlohmann::ordered_json;

struct Options {
  std::string artworkDir;  // where artwork PNGs are written; empty: not written
};

class Describer {
 public:
  explicit Describer(Options options) : options_(std::move(options)) {}

  // The event of a handleIncomingNextTrackMessage: call with these arguments.
  // With `artwork`, also hands back the PNG bytes of a well-formed artwork
  // (null when the message carries none).
  // With `shown`, a message whose only fault is its artwork also hands back
  // the track without it, for the cards: {"event":"next", ..., "artworkError":
  // why} (the event itself is the error).
  Event nextTrack(id args, std::shared_ptr<const std::vector<uint8_t>>* artwork = nullptr,
                  Event* shown = nullptr);
  // The event of a handleIncomingRegisterMessage: call.
  Event registration(id args);

 private:
  // Writes the PNG to a new file of the artwork folder: its path, or why
  // it could not.
  platform::Result<std::string> writeArtwork(const NSData* png);

  // The "artwork" of an event for that value, or why it is not a
  // well-formed PNG.
  platform::Result<Event> describeArtwork(id value,
                                          std::shared_ptr<const std::vector<uint8_t>>* bytes);

  Options options_;
  unsigned artworkCount_ = 0;  // artwork files written so far
};

}  // namespace receiver
