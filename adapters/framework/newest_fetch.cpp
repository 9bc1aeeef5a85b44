#include "adapters/framework/newest_fetch.h"

#include "adapters/framework/adapter.h"

namespace adapters {
namespace {
// The association's key: the address of this private byte.
const char kNewestFetchKey = 0;
}  // namespace

void noteNewestFetch(id home, id track) {
  if (!home) return;
  // A fetch that finds the same track again (a hook's usual case) reads only.
  if (objc_copyAssociatedObject(home, &kNewestFetchKey).get() == track) return;
  // The atomic policy: completions read it from the loaders' threads.
  objc_setAssociatedObject(home, &kNewestFetchKey, track, OBJC_ASSOCIATION_RETAIN);
}

bool isNewestFetch(id home, id track) {
  if (!home) return false;
  Ref<> newest = objc_copyAssociatedObject(home, &kNewestFetchKey);
  return isSameTrack(track, newest.get());
}

void sendNoNextTrack(id home) {
  noteNewestFetch(home, nil);
  sendNextTrackMetadata(nil);
}

}  // namespace adapters
