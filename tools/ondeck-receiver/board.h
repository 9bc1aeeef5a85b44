// What the receiver knows of each app that has sent: its latest upcoming
// track (or that it has none) and install report, kept for the web view and
// the MPRIS players.
//
//   receiver::Board board;
//   board.onChange([](const receiver::Card& c) { ... });   // before the first record
//   board.onGone([](const receiver::Card& c) { ... });
//   board.record(event, artworkBytes);                      // after each next-track message
//   for (const receiver::Card& c : board.cards()) ...       // newest first
//   receiver::Board::Changes d = board.changesSince(seen);  // what a page has not seen
//
// Each card has a key of its own, decimal digits given in the order apps
// first sent, that never changes while the card lives and is never given
// again: it is safe in a URL path whatever the bundle identifier holds.
//
// The board is bounded: the apps of the registry (known_apps.h) each keep
// their card, and at most Limits::maxOtherCards other apps do; a new one
// beyond that takes the place of the one heard from longest ago, and an
// other app not heard from for Limits::staleAfter goes. Every operation
// costs O(log n) in the number of cards, and a page is sent only the cards
// that changed since it last looked (changesSince).
//
// Threading: every member may be called from any thread. Listeners run on
// the thread that records, outside the board's lock, one call at a time.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "objc/held_lock.h"

namespace receiver {

using Png = std::shared_ptr<const std::vector<uint8_t>>;

// A request to an app that waits for its answer, the next message the
// app sends.
enum class Asked { kNothing, kSkip, kUpdate };

// One app's latest next-track message.
struct Card {
  std::string key;                                // the card's id (see above)
  std::string app;                                // bundle identifier
  std::string name;                               // display name
  bool upcoming = false;                          // false after an empty send
  std::optional<std::string> title;               // absent when the message had none
  std::optional<std::string> subtitle;            // absent when the message had none
  std::optional<bool> skipable;                   // as sent; absent when not stated
  bool appSkips = true;                           // false for apps known to ignore skips
  Png artwork;                                    // the PNG that came; null when none did
  int width = 0, height = 0;                      // the artwork's pixel size
  std::optional<std::string> problem;             // what went wrong with it (a file not written)
  std::chrono::system_clock::time_point arrived;  // when the message came
  uint64_t sequence = 0;                          // the board's version at its last track
  uint64_t version = 0;                           // the board's version at its last change
  bool sentTrack = true;                          // false while only an install report came
  std::optional<nlohmann::json> report;           // the app's latest install report event
  Asked asked = Asked::kNothing;                  // a request waiting for the app's answer
  std::optional<std::string> note;                // how the last request ended unanswered
  bool closed = false;                            // the app has left the bus since it sent

  // Whether a skip asked for now can take the upcoming track away.
  bool maySkip() const { return upcoming && skipable != false && appSkips && !closed; }
};

class Board {
 public:
  struct Limits {
    size_t maxOtherCards = 64;  // cards of apps outside the registry
    std::chrono::seconds staleAfter{3600};
  };
  using Listener = std::function<void(const Card&)>;

  // What changed after a version: the cards changed since (newest first)
  // and the keys of those gone since; or, when the board no longer knows
  // that far back, every card (`everything`).
  struct Changes {
    uint64_t version = 0;  // the board's version these changes bring a page to
    bool everything = false;
    std::vector<Card> changed;
    std::vector<std::string> gone;
  };

  Board() : Board(Limits{}) {}
  explicit Board(Limits limits) : limits_(limits) {}

  // Records the event of a next-track message ("next" or "none"; others are
  // ignored) with the artwork bytes it carried.
  void record(const nlohmann::json& event, Png artwork);
  // Records the event of an install report ("report"; others are ignored)
  // on the app's card, made for it when the app has not sent yet. The
  // change listeners are not called: the track stays as it was.
  void recordReport(const nlohmann::json& event);
  // A message of the app that the receiver could not read: its card (made
  // for it when it has none) keeps its track and says why, until the app
  // sends again. The change listeners are not called.
  void recordProblem(const std::string& app, const std::string& why);
  // The app's process has left the bus: its card, when it has one, shows
  // "app closed" instead of a track that will not change, until the app
  // sends again. The change listeners are called.
  void recordClosed(const std::string& app);

  // What came of marking a card as waiting for an app's answer (markAsked).
  enum class Mark { kMarked, kNoCard, kWaiting, kMayNotSkip };
  // Marks the card of that key or bundle identifier as waiting for the
  // app's answer to `what`, unless `what` is a skip that the card does not
  // allow (kMayNotSkip) or it waits already (kWaiting). `card` gets the card
  // as it is then (with the sequence of the track the request is about).
  Mark markAsked(const std::string& keyOrApp, Asked what, Card* card);
  // Ends the wait of the app's card, with a note saying why, when it still
  // waits for an answer about the track of `sequence`; false otherwise (the
  // app answered, or the card went).
  bool endAsked(const std::string& app, uint64_t sequence, const std::string& note);

  // Every app's card, newest first (by its last track, or its making).
  std::vector<Card> cards() const;
  // The card of that key, else of that bundle identifier.
  std::optional<Card> card(const std::string& keyOrApp) const;
  Changes changesSince(uint64_t seen) const;

  // Counts changes (records and cards gone); waiters compare it with what
  // they have seen.
  uint64_t version() const;
  // Waits until version() passes `seen`, close() is called or the deadline
  // passes; returns the version then.
  uint64_t waitPast(uint64_t seen, std::chrono::steady_clock::time_point deadline) const;
  // Wakes every waiter for good.
  void close();
  bool closed() const;

  // Adds a listener for each recorded card, and one for each card that
  // goes; add all before the first record.
  void onChange(Listener listener) { changeListeners_.push_back(std::move(listener)); }
  void onGone(Listener listener) { goneListeners_.push_back(std::move(listener)); }

 private:
  struct Entry {
    Card card;
    bool known = false;  // an app of the registry: never pushed out
  };
  // With mutex_ held (debug builds assert it): the entry of that app, made (with a new key) when it
  // has none; its key.
  Entry& entryLocked(const std::string& app, bool known, std::string* key);
  // With mutex_ held: the entry of that app, with a card made for it (that
  // has sent no track) when it has none.
  Entry& cardLocked(const std::string& app);
  // With mutex_ held: gives the entry's card the next version, and pushes
  // out other apps beyond the bounds (into `gone`), never this one.
  void changedLocked(Entry& entry, std::vector<Card>* gone);
  // With mutex_ held: takes the card of that app off the board.
  Card removeLocked(const std::string& app);
  // With mutex_ held: the bundle identifier of the card of that key, else
  // `keyOrApp` itself.
  const std::string& appOfLocked(const std::string& keyOrApp) const;
  // With mutex_ held: every card, newest first.
  std::vector<Card> cardsLocked() const;
  // With listenerMutex_ held (mutex_ not): calls the gone listeners for each.
  void tellGone(const std::vector<Card>& gone) const;

  const Limits limits_;
  mutable objc::HeldMutex<std::mutex> mutex_;
  mutable std::condition_variable changed_;
  std::mutex listenerMutex_;  // one listener call at a time, in record order
  // Guarded by mutex_:
  std::unordered_map<std::string, Entry> apps_;        // by bundle identifier
  std::unordered_map<std::string, std::string> keys_;  // key -> bundle identifier
  std::map<uint64_t, std::string> bySequence_;         // each card's sequence -> its app (order)
  std::map<uint64_t, std::string> byVersion_;          // each card's version -> its app (changes)
  std::map<uint64_t, std::string> others_;             // the same for apps outside the registry
  std::deque<std::pair<uint64_t, std::string>> gone_;  // (version, key) of cards gone, oldest first
  uint64_t goneKnownFrom_ = 0;  // gone_ holds every card gone after this version
  uint64_t version_ = 0;
  uint64_t keysGiven_ = 0;
  bool closed_ = false;
  std::vector<Listener> changeListeners_;  // fixed before the first record
  std::vector<Listener> goneListeners_;    // fixed before the first record
};

// The card as the web view's JSON API gives it.
nlohmann::json cardJson(const Card& card);

}  // namespace receiver
