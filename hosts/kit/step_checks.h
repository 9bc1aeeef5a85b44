// The index checks the app drivers make before an action, with the message a
// user sees when an index is out of range.
#pragma once

#include "hosts/kit/host_app.h"

namespace hosts {

// Done when `index` names a track of a queue of `count` tracks; otherwise failed
// with "<step>: no track at index <index> (the queue has <count> tracks)".
StepResult checkTrackIndex(const char* step, long index, long count);

// Done when a track can be inserted at `index` (0 to `count`); otherwise failed
// with "insert: index <index> is outside the queue (0 to <count>)".
StepResult checkInsertIndex(long index, long count);

}  // namespace hosts
