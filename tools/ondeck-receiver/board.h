// What the receiver knows of each app that has sent: its latest upcoming
// track (or that it has none) and install report, kept for the web view and
// the MPRIS players.
//
//   receiver::Board board;
//   board.onChange([](const receiver::Card& c) { ... });   // before the first record
//   board.record(event, artworkBytes);                      // after each next-track message
//   for (const receiver::Card& c : board.cards()) ...       // newest first
//
// Threading: every member may be called from any thread. Change listeners
// run on the thread that records, outside the board's lock, one at a time.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace receiver {

using Png = std::shared_ptr<const std::vector<uint8_t>>;

// One app's latest next-track message.
struct Card {
  std::string app;                                // bundle identifier
  std::string name;                               // display name
  bool upcoming = false;                          // false after an empty send
  std::optional<std::string> title;               // absent when the message had none
  std::optional<std::string> subtitle;            // absent when the message had none
  std::optional<bool> skipable;                   // as sent; absent when not stated
  bool appSkips = true;                           // false for apps known to ignore skips
  Png artwork;                                    // the PNG that came; null when none did
  int width = 0, height = 0;                      // the artwork's pixel size
  std::chrono::system_clock::time_point arrived;  // when the message came
  uint64_t sequence = 0;                          // the board's count of messages at its arrival
  bool sentTrack = true;                          // false while only an install report came
  std::optional<nlohmann::json> report;           // the app's latest install report event

  // Whether a skip asked for now can take the upcoming track away.
  bool maySkip() const { return upcoming && skipable != false && appSkips; }
};

class Board {
 public:
  using Listener = std::function<void(const Card&)>;

  // Records the event of a next-track message ("next" or "none"; others are
  // ignored) with the artwork bytes it carried.
  void record(const nlohmann::json& event, Png artwork);
  // Records the event of an install report ("report"; others are ignored)
  // on the app's card, made for it when the app has not sent yet. The
  // change listeners are not called: the track stays as it was.
  void recordReport(const nlohmann::json& event);
  // Every app's card, newest first.
  std::vector<Card> cards() const;
  std::optional<Card> card(const std::string& app) const;

  // Counts recorded messages; waiters compare it with what they have seen.
  uint64_t version() const;
  // Waits until version() passes `seen`, close() is called or the deadline
  // passes; returns the version then.
  uint64_t waitPast(uint64_t seen, std::chrono::steady_clock::time_point deadline) const;
  // Wakes every waiter for good.
  void close();
  bool closed() const;

  // Adds a listener for each recorded card; add all before the first record.
  void onChange(Listener listener) { listeners_.push_back(std::move(listener)); }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::mutex listenerMutex_;         // one listener call at a time, in record order
  std::vector<Card> cards_;          // oldest first; guarded by mutex_
  uint64_t version_ = 0;             // guarded by mutex_
  bool closed_ = false;              // guarded by mutex_
  std::vector<Listener> listeners_;  // fixed before the first record
};

// The card as the web view's JSON API gives it.
nlohmann::json cardJson(const Card& card);

}  // namespace receiver
