// Completion blocks handed to the app's loaders, which refer to their home
// object without keeping it alive.
//
//   Ref<Block> done = completion<void(id)>(self, [track](id home, id image) {
//     sendNextTrackMetadata(msgSend<Ref<>>(home, "serializeTrack:image:"_sel, track, image));
//   });
//
// The block holds a zeroing weak reference to the home object. Each time the
// app calls it, the body runs with the home object held for the call; once the
// home object is gone the call does nothing at all. What else the body needs
// (the track, the loader, a request) it owns through its own captures.
// Threading: the body runs on whatever thread the app calls the block on.
#pragma once

#include <utility>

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
};
}  // namespace detail

// A block of signature Sig (returning nothing) whose body is body(home, args...).
template <class Sig, class F>
Ref<Block> completion(id home, F&& body) {
  return detail::CompletionMaker<Sig>::make(home, std::forward<F>(body));
}

}  // namespace adapters
