// The track that a home object's newest fetch asked for, so that artwork
// that arrives for an older track is not sent: with fast queue changes and a
// loader that answers late or out of order, it would reach the receiver after
// the track that is next, or instead of it.
//
//   noteNewestFetch(self, next);              // a fetch chose `next` (nil: no next track)
//   if (!isNewestFetch(home, track)) return;  // in a completion: a newer fetch came
//
// `completion<Sig>(home, track, body)` (completion.h) notes the fetch and
// makes the check for every call; a fetch that sends at once, or makes the
// empty send, notes its track (or nil) with `sendNoNextTrack` or
// `noteNewestFetch`, so that older requests still waiting send nothing; so
// does a fetch that finds its last-sent track again (recordIfNotLastSent),
// so that a request for that track still waiting sends.
// Tracks are compared as isSameTrack does: a completion for the newest
// track sends on every call, also when two fetches asked for that track.
//
// Threading: any thread; the record is read and written under the runtime's
// association lock, and each reader holds what it read.
#pragma once

#include "objc/objc.h"

namespace adapters {

// Records `track` (nil for none) as what home's newest fetch asked for.
void noteNewestFetch(id home, id track);
// Whether `track` is what home's newest fetch asked for.
bool isNewestFetch(id home, id track);
// The empty send of a fetch that found no next track: requests still
// waiting for an earlier track of home send nothing after it.
void sendNoNextTrack(id home);

}  // namespace adapters
