// The storage of the Saavn app's classes, shared by the files that define them.
#pragma once

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/ns_types.h"
#include "hosts/kit/play_order.h"
#include "objc/objc.h"

namespace saavn {

// SVQueueTableView: the table that shows the queue (section 1 holds its rows).
struct QueueTable : objc_object {
  long reloads = 0;
};

// PlayerVC
struct Player : objc_object {
  hosts::PlayOrder songs;                   // song dictionaries; none current at first
  std::atomic<bool> callsBackLater{false};  // getNextSong: after it returns
  std::atomic<bool> handsCopies{false};     // getNextSong: gives an equal copy of the song
  std::atomic<long> nextSongRequests{0};    // getNextSong: calls
  Ref<> mainTable;
  // The (row, section) of every removeSong:fromTable:, in order.
  std::vector<std::pair<NSInteger, NSInteger>> removals;
};

// SaavnAppDelegate
struct AppDelegate : objc_object {
  Ref<> player;
};

Class playerClass();
Class queueTableClass();
Class appDelegateClass();

// The build of the app whose classes are registered.
enum class Build {
  kCurrent,  // as the adapter knows it
  kRenamed,  // shuffleTapped: renamed shuffleButtonTapped:; refreshQueueAtCurrentSong:
             // declares its BOOL as a char ("v@:c")
};

void registerSongClasses();
void registerPlayerClasses(Build build);

// XML character entities (&amp; &lt; &gt; &quot; &apos;, &#N; &#xH;) made the
// characters they stand for; anything else stays as it is.
std::string unquoteXML(std::string_view text);

}  // namespace saavn
