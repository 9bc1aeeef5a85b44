// PlayerVC, its queue table and the app delegate: the Saavn app's player
// screen, which holds the queue of song dictionaries and the current song.
#include <cstdint>

#include "dispatch/dispatch.h"
#include "foundation/NSArray.h"
#include "foundation/NSIndexSet.h"
#include "foundation/ns_cast.h"
#include "hosts/saavn/classes.h"
#include "hosts/saavn/saavn_host.h"
#include "objc/block.h"
#include "objc/class_builder.h"
#include "objc/class_slot.h"
#include "objc/runtime.h"

namespace saavn {
namespace {

// Every shuffle gets the same seed, so the seed adds no variation from one run to the next.
constexpr uint64_t kShuffleSeed = 0x5AA7Aull;
// The table's section that lists the queue (section 0 is the playing song).
constexpr NSInteger kQueueSection = 1;

BOOL isQueueEmpty(Player* self, SEL) {
  return self->songs.empty();
}

void getNextSong(Player* self, SEL, Block* callback) {
  ++self->nextSongRequests;
  // With three songs and index 2 current, this asks for index 3 and gets null. The block is still
  // called then, with nil, so a caller learns that the queue has ended.
  Ref<> next = self->songs.itemAt(self->songs.current() + 1);
  // The null test keeps a missing song out of dictionaryWithDictionary:, so the end of the queue
  // arrives as nil in this mode too.
  if (next && self->handsCopies.load()) {
    next = msgSend<Ref<>>(objc_getClass("NSDictionary"), "dictionaryWithDictionary:"_sel, next);
  }
  if (!self->callsBackLater.load()) {
    callBlock<void>(callback, next.get());
    return;
  }
  // The caller's block may live on its stack, so it is copied before this method returns. The
  // lambda keeps the copy and the song until the main queue runs it. The song is chosen now, so a
  // queue edit made in between does not change what the block receives.
  Ref<Block> kept = Block_copy(callback);
  dispatch_async(dispatch_get_main_queue(), [kept, next] { callBlock<void>(kept, next.get()); });
}

Ref<> getQueue(Player* self, SEL) {
  return NSArray::make(self->songs.items());
}
Ref<> mainTable(Player* self, SEL) {
  return self->mainTable;
}

void removeSongFromTable(Player* self, SEL, id pathObject, id table) {
  NSIndexPath* path = ns_cast<NSIndexPath>(pathObject);
  if (!path) return;
  // Recorded before the checks below, so the list also holds requests that remove nothing, such as
  // row 5 of a queue of three.
  self->removals.emplace_back(path->row(), path->section());
  // The table is compared by identity: another SVQueueTableView does not count as this player's.
  if (table != self->mainTable.get() || path->section() != kQueueSection) return;
  // The table reloads only when a song really went, so a row out of range leaves the reload count
  // as it was.
  if (self->songs.tryRemove(path->row())) msgSend<void>(table, "reloadData"_sel);
}

// An index outside the queue leaves the current song as it is.
void playSongAtIndex(Player* self, SEL, NSInteger index) {
  if (self->songs.isIndex(index)) self->songs.play(index);
}

// A toggle: the new state is the opposite of the present one, and the sender is ignored. A caller
// that wants a given state must compare first, as SaavnHost::setShuffle does.
void shuffleTapped(Player* self, SEL, id) {
  self->songs.shuffle(!self->songs.shuffled(), kShuffleSeed);
}

// Only the table is touched here. The queue has to be edited before this is sent.
void updateQueueWithoutChangingSong(Player* self, SEL) {
  msgSend<void>(self->mainTable, "reloadData"_sel);
}
void refreshQueueAtCurrentSong(Player* self, SEL, BOOL) {
  msgSend<void>(self->mainTable, "reloadData"_sel);
}
// The same in a build that declares its BOOL as a char.
void refreshQueueAtCurrentSongByChar(Player* self, SEL, signed char) {
  msgSend<void>(self->mainTable, "reloadData"_sel);
}

// A nil song or an index that is no insertion point is ignored. Like the removal and move by index
// below, this does not reload the table; the sender follows up with
// updateQueueWithoutChangingSong.
void insertSong(Player* self, SEL, id song, NSInteger index) {
  if (song && self->songs.isInsertIndex(index)) self->songs.insert(index, song);
}

void removeSongAtIndex(Player* self, SEL, NSInteger index) {
  self->songs.tryRemove(index);
}

void moveSong(Player* self, SEL, NSInteger from, NSInteger to) {
  self->songs.tryMove(from, to);
}

void reloadData(QueueTable* self, SEL) {
  ++self->reloads;
}

Ref<> getPlayerVC(AppDelegate* self, SEL) {
  return self->player;
}

}  // namespace

Class playerClass() {
  return objc::namedClass<"PlayerVC">();
}
Class queueTableClass() {
  return objc::namedClass<"SVQueueTableView">();
}
Class appDelegateClass() {
  return objc::namedClass<"SaavnAppDelegate">();
}

void registerPlayerClasses(Build build) {
  ClassBuilder("SVQueueTableView", "NSObject")
      .storage<QueueTable>()
      .method<&reloadData>("reloadData", "v@:")
      .build();
  ClassBuilder player("PlayerVC", "NSObject");
  // A build has just one of the two shuffle selectors, so respondsToSelector: tells the builds
  // apart. The refresh selector keeps its name in both, and there only the type encoding differs.
  if (build == Build::kRenamed) {
    player.method<&shuffleTapped>("shuffleButtonTapped:", "v@:@")
        .method<&refreshQueueAtCurrentSongByChar>("refreshQueueAtCurrentSong:", "v@:c");
  } else {
    player.method<&shuffleTapped>("shuffleTapped:", "v@:@")
        .method<&refreshQueueAtCurrentSong>("refreshQueueAtCurrentSong:", "v@:B");
  }
  player.storage<Player>()
      .method<&isQueueEmpty>("isQueueEmpty", "B@:")
      .method<&getNextSong>("getNextSong:", "v@:@?")
      .method<&getQueue>("getQueue", "@@:")
      .method<&mainTable>("mainTable", "@@:")
      .method<&removeSongFromTable>("removeSong:fromTable:", "v@:@@")
      .method<&playSongAtIndex>("playSongAtIndex:", "v@:q")
      .method<&updateQueueWithoutChangingSong>("updateQueueWithoutChangingSong", "v@:")
      .method<&insertSong>("insertSong:atIndex:", "v@:@q")
      .method<&removeSongAtIndex>("removeSongAtIndex:", "v@:q")
      .method<&moveSong>("moveSongFromIndex:toIndex:", "v@:qq")
      .build();
  ClassBuilder("SaavnAppDelegate", "NSObject")
      .storage<AppDelegate>()
      .method<&getPlayerVC>("getPlayerVC", "@@:")
      .build();
}

}  // namespace saavn
