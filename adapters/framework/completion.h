// Completion blocks handed to the app's loaders, which refer to their home
// object without keeping it alive.
//
//   Ref<Block> done = completion<void(id)>(self, track, [track](id home, id image) {
//     sendNextTrackMetadata(msgSend<Ref<>>(home, "serializeTrack:image:"_sel, track, image));
//   });
//
// The block holds a zeroing weak reference to the home object. Each time the
// app calls it, the body runs with the home object held for the call; once the
// home object is gone the call does nothing at all. What else the body needs
// (the track, the loader, a request) it owns through its own captures.
//
// Made with the track it fetches for, the completion records that track as
// the home object's newest fetch, and a call does nothing once a newer fetch
// of the home object chose another track (newest_fetch.h): artwork that
// arrives late is not sent over the track that is next.
//
// The app may call a completion more than once, from several threads at
// once: a body captures only what no call changes (the track, the loader),
// and builds what it sends afresh on each call.
// Threading: the body runs on whatever thread the app calls the block on.
#pragma once

#include <utility>

#include "adapters/framework/newest_fetch.h"
#include "objc/block.h"

namespace adapters {

namespace detail {
template <class Sig>
struct CompletionMaker;
template <class... A>
struct CompletionMaker<void(A...)> {
  template <class F>
  static Ref<Block> make(id home, F&& body) {
    return makeBlock<void(A...)>(
        [home = Weak<>(home), body = std::forward<F>(body)](A... args) mutable {
          Ref<> alive = home.lock();
          if (!alive) return;  // the home object is gone: nothing to do
          body(alive.get(), args...);
        });
  }
  template <class F>
  static Ref<Block> makeForTrack(id home, id track, F&& body) {
    noteNewestFetch(home, track);
    return makeBlock<void(A...)>([home = Weak<>(home), track = Ref<>(track),
                                  body = std::forward<F>(body)](A... args) mutable {
      Ref<> alive = home.lock();
      if (!alive) return;  // the home object is gone: nothing to do
      if (!isNewestFetch(alive.get(), track.get())) return;  // a newer fetch chose another
      body(alive.get(), args...);
    });
  }
  template <class F>
  static Ref<Block> makeForTrackAlone(id home, id track, F&& body) {
    noteNewestFetch(home, track);
    return makeBlock<void(A...)>([home = Weak<>(home), track = Ref<>(track),
                                  body = std::forward<F>(body)](A... args) mutable {
      if (Ref<> alive = home.lock(); alive && !isNewestFetch(alive.get(), track.get())) return;
      body(args...);
    });
  }
};
}  // namespace detail

// A block of signature Sig (returning nothing) whose body is body(home, args...).
template <class Sig, class F>
Ref<Block> completion(id home, F&& body) {
  return detail::CompletionMaker<Sig>::make(home, std::forward<F>(body));
}

// The same for a fetch of `track`: records it as home's newest fetch, and a
// call sends nothing once a newer fetch of home chose another track.
template <class Sig, class F>
Ref<Block> completion(id home, id track, F&& body) {
  return detail::CompletionMaker<Sig>::makeForTrack(home, track, std::forward<F>(body));
}

// For a body that needs nothing of the home object (body(args...)): it runs
// also once the home object is gone, as no newer fetch of it can come then;
// while it lives, only for the track that its newest fetch chose.
template <class Sig, class F>
Ref<Block> trackCompletion(id home, id track, F&& body) {
  return detail::CompletionMaker<Sig>::makeForTrackAlone(home, track, std::forward<F>(body));
}

}  // namespace adapters
