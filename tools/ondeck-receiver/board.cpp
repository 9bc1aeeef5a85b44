/*
 * Keeps one card per app under mutex_ and numbers changes from a single counter, version_, so that
 * a page or a waiting thread can ask for what came after the number it last saw. The record calls
 * build or edit a card, then changedLocked gives it the next version, reindexes it and drops other
 * apps' cards beyond the bounds. Waiters are woken and listeners called only after mutex_ is
 * released. The index maps hold app names that are looked up in apps_, so they must change
 * together with it. cardJson turns a card into what the page reads.
 */
#include "tools/ondeck-receiver/board.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <string>

#include "tools/ondeck-receiver/install_report.h"
#include "tools/ondeck-receiver/known_apps.h"

namespace receiver {
namespace {

std::optional<std::string> stringAt(const nlohmann::json& event, const char* key) {
  // A field of another type, such as a null title, counts as absent; find gives end() too when the
  // event is not an object.
  auto it = event.find(key);
  if (it == event.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// How many cards gone the board remembers for pages that have not looked
// since; a page further behind is sent every card.
constexpr size_t kGoneRemembered = 4096;

// Where the card stands on the page: the apps of the registry in its
// order, then the others in the order they first sent.
uint64_t orderOf(const Card& card) {
  std::span<const KnownApp> known = knownApps();
  for (size_t i = 0; i < known.size(); ++i) {
    if (card.app == known[i].bundle) return i;
  }
  // Keys count from 1 over registry apps too, so the numbers may have gaps but never meet the
  // registry's: with 5 known apps, key "12" stands at 17. The key must be decimal digits or stoull
  // throws.
  return known.size() + std::stoull(card.key);
}

}  // namespace

void Board::record(const nlohmann::json& event, Png artwork) {
  std::optional<std::string> kind = stringAt(event, "event");
  std::optional<std::string> app = stringAt(event, "app");
  if (!kind || !app || (*kind != "next" && *kind != "none")) return;

  // Built from scratch, so whatever is not copied from the old entry below is reset: a pending
  // request, its note, an old problem and the closed mark all end with a new track.
  Card card;
  card.app = *app;
  card.name = displayName(*app);
  const KnownApp* known = findKnownApp(*app);
  if (known) card.appSkips = known->skips;
  card.upcoming = *kind == "next";
  card.title = stringAt(event, "title");
  card.subtitle = stringAt(event, "subtitle");
  if (auto it = event.find("skipable"); it != event.end() && it->is_boolean()) {
    card.skipable = it->get<bool>();
  }
  if (auto it = event.find("artwork"); it != event.end() && it->is_object()) {
    // The size is taken only along with the bytes; without them the card keeps 0 by 0.
    if (artwork) {
      card.artwork = std::move(artwork);
      card.width = it->value("width", 0);
      card.height = it->value("height", 0);
    }
    if (auto why = stringAt(*it, "fileError")) card.problem = "artwork not saved: " + *why;
  }
  // Replaces a file error set just above when the event has both.
  if (auto why = stringAt(event, "artworkError")) card.problem = "artwork not shown: " + *why;
  card.arrived = std::chrono::system_clock::now();

  // Taken before mutex_ and held until the listeners return, so they hear of cards in the order
  // recorded. A listener must not call back into a method that takes this lock, as it would wait
  // for itself.
  std::lock_guard calls(listenerMutex_);
  std::vector<Card> gone;
  {
    std::lock_guard lock(mutex_);
    Entry& entry = entryLocked(card.app, known != nullptr, &card.key);
    card.report = std::move(entry.card.report);
    // changedLocked finds the old index entries by this version, so it must be carried over before
    // the entry is overwritten.
    card.version = entry.card.version;
    // A new entry has sequence 0, which is never in the map, so this erase then does nothing.
    bySequence_.erase(entry.card.sequence);
    // The same number changedLocked is about to assign as the version; nothing may raise version_
    // in between.
    card.sequence = version_ + 1;
    bySequence_.emplace(card.sequence, card.app);
    entry.card = std::move(card);
    changedLocked(entry, &gone);
    // Takes back a copy with its final version, since the listeners run without mutex_ and the
    // entry may change meanwhile.
    card = entry.card;
  }
  changed_.notify_all();
  tellGone(gone);
  for (const Listener& listener : changeListeners_) listener(card);
}

void Board::recordReport(const nlohmann::json& event) {
  std::optional<std::string> kind = stringAt(event, "event");
  std::optional<std::string> app = stringAt(event, "app");
  if (!kind || !app || *kind != "report") return;
  std::lock_guard calls(listenerMutex_);
  std::vector<Card> gone;
  {
    std::lock_guard lock(mutex_);
    Entry& entry = cardLocked(*app);
    // The sequence stays, so the card keeps its place and a request still waiting is not ended by
    // a report.
    entry.card.report = event;
    changedLocked(entry, &gone);
  }
  changed_.notify_all();
  tellGone(gone);
}

void Board::recordProblem(const std::string& app, const std::string& why) {
  std::lock_guard calls(listenerMutex_);
  std::vector<Card> gone;
  {
    std::lock_guard lock(mutex_);
    Entry& entry = cardLocked(app);
    entry.card.problem = why;
    changedLocked(entry, &gone);
  }
  changed_.notify_all();
  tellGone(gone);
}

void Board::recordClosed(const std::string& app) {
  std::lock_guard calls(listenerMutex_);
  Card card;
  {
    std::lock_guard lock(mutex_);
    auto it = apps_.find(app);
    // A second close changes nothing: no new version, no listener call.
    if (it == apps_.end() || it->second.card.closed) return;
    Card& c = it->second.card;
    c.closed = true;
    c.upcoming = false;
    c.title.reset();
    c.subtitle.reset();
    c.skipable.reset();
    c.artwork.reset();
    c.width = c.height = 0;
    c.problem.reset();
    // Drops the pending request, so a later endAsked for it returns false.
    c.asked = Asked::kNothing;
    c.note.reset();
    std::vector<Card> none;
    changedLocked(it->second, &none);
    card = c;
  }
  changed_.notify_all();
  for (const Listener& listener : changeListeners_) listener(card);
}

Board::Mark Board::markAsked(const std::string& keyOrApp, Asked what, Card* card) {
  {
    std::lock_guard lock(mutex_);
    auto it = apps_.find(appOfLocked(keyOrApp));
    if (it == apps_.end()) return Mark::kNoCard;
    Card& c = it->second.card;
    *card = c;
    // Tested before the wait, so a skip that is not allowed gives kMayNotSkip even while another
    // request is pending.
    if (what == Asked::kSkip && !c.maySkip()) return Mark::kMayNotSkip;
    if (c.asked != Asked::kNothing) return Mark::kWaiting;
    c.asked = what;
    c.note.reset();
    std::vector<Card> none;  // this card changes: no other is pushed out
    changedLocked(it->second, &none);
    *card = c;
  }
  changed_.notify_all();
  return Mark::kMarked;
}

bool Board::endAsked(const std::string& app, uint64_t sequence, const std::string& note) {
  {
    std::lock_guard lock(mutex_);
    auto it = apps_.find(app);
    if (it == apps_.end()) return false;
    Card& c = it->second.card;
    // Guards against a late timeout: if the request was about sequence 7 and the app has since
    // sent a track with sequence 9, the new card is left alone.
    if (c.sequence != sequence || c.asked == Asked::kNothing) return false;
    c.asked = Asked::kNothing;
    c.note = note;
    std::vector<Card> none;
    changedLocked(it->second, &none);
  }
  changed_.notify_all();
  return true;
}

Board::Entry& Board::cardLocked(const std::string& app) {
  assert(mutex_.heldHere());
  const KnownApp* known = findKnownApp(app);
  std::string key;
  Entry& entry = entryLocked(app, known != nullptr, &key);
  // An empty key means entryLocked has just made the entry. An existing card is returned
  // untouched, and the caller must call changedLocked next so that the sequence chosen here
  // matches the version.
  if (entry.card.key.empty()) {
    // A card for an app that has sent no track yet.
    entry.card.key = key;
    entry.card.app = app;
    entry.card.name = displayName(app);
    if (known) entry.card.appSkips = known->skips;
    entry.card.sentTrack = false;
    entry.card.arrived = std::chrono::system_clock::now();
    entry.card.sequence = version_ + 1;
    bySequence_.emplace(entry.card.sequence, app);
  }
  return entry;
}

Board::Entry& Board::entryLocked(const std::string& app, bool known, std::string* key) {
  assert(mutex_.heldHere());
  auto it = apps_.find(app);
  if (it != apps_.end()) {
    *key = it->second.card.key;
    return it->second;
  }
  *key = std::to_string(++keysGiven_);
  keys_.emplace(*key, app);
  // References into an unordered_map survive rehashing and the removal of other entries, so
  // callers may keep this one while changedLocked drops cards.
  return apps_.emplace(app, Entry{{}, known}).first->second;
}

void Board::changedLocked(Entry& entry, std::vector<Card>* gone) {
  assert(mutex_.heldHere());
  // Both erases need the old version, so they come before the new one is assigned.
  byVersion_.erase(entry.card.version);
  others_.erase(entry.card.version);
  entry.card.version = ++version_;
  byVersion_.emplace(entry.card.version, entry.card.app);
  if (!entry.known) others_.emplace(entry.card.version, entry.card.app);
  // The other app heard from longest ago goes when there are too many, or
  // when it has been silent too long.
  auto now = std::chrono::system_clock::now();
  // Lowest version first, stopping at the entry just changed so it is never removed. With a limit
  // of 64, a 65th app removes one card, then the loop goes on only while the next is stale.
  // Nothing else looks for stale cards, so they stay until some card changes.
  while (!others_.empty() && others_.begin()->second != entry.card.app) {
    const Card& oldest = apps_.at(others_.begin()->second).card;
    bool stale = now - oldest.arrived > limits_.staleAfter;
    if (others_.size() <= limits_.maxOtherCards && !stale) break;
    gone->push_back(removeLocked(oldest.app));
  }
}

const std::string& Board::appOfLocked(const std::string& keyOrApp) const {
  assert(mutex_.heldHere());
  auto key = keys_.find(keyOrApp);
  // May return the argument itself, so the result must not outlive it or the lock.
  return key != keys_.end() ? key->second : keyOrApp;
}

void Board::tellGone(const std::vector<Card>& gone) const {
  for (const Card& g : gone) {
    for (const Listener& listener : goneListeners_) listener(g);
  }
}

Card Board::removeLocked(const std::string& app) {
  assert(mutex_.heldHere());
  // The name may belong to the very card being removed, so it is read only here and the erase goes
  // by iterator.
  auto it = apps_.find(app);
  Card card = std::move(it->second.card);
  apps_.erase(it);
  bySequence_.erase(card.sequence);
  byVersion_.erase(card.version);
  others_.erase(card.version);
  keys_.erase(card.key);
  // A removal takes a version of its own, so pages that saw the change before it still learn of
  // it.
  gone_.emplace_back(++version_, card.key);
  if (gone_.size() > kGoneRemembered) {
    // A page that has seen this version already knows of the forgotten removal; only one further
    // behind needs the full list.
    goneKnownFrom_ = gone_.front().first;
    gone_.pop_front();
  }
  return card;
}

std::vector<Card> Board::cards() const {
  std::lock_guard lock(mutex_);
  return cardsLocked();
}

std::vector<Card> Board::cardsLocked() const {
  assert(mutex_.heldHere());
  std::vector<Card> all;
  all.reserve(bySequence_.size());
  for (auto it = bySequence_.rbegin(); it != bySequence_.rend(); ++it) {
    all.push_back(apps_.at(it->second).card);
  }
  return all;
}

std::optional<Card> Board::card(const std::string& keyOrApp) const {
  std::lock_guard lock(mutex_);
  auto it = apps_.find(appOfLocked(keyOrApp));
  if (it == apps_.end()) return std::nullopt;
  return it->second.card;
}

Board::Changes Board::changesSince(uint64_t seen) const {
  std::lock_guard lock(mutex_);
  Changes c;
  c.version = version_;
  c.everything = seen < goneKnownFrom_;
  if (c.everything) {
    c.changed = cardsLocked();
  } else {
    // Walks back from the newest to the first version above `seen`: with versions 3, 5 and 8 and
    // seen 5, only 8 is sent.
    for (auto it = byVersion_.end(); it != byVersion_.upper_bound(seen);) {
      --it;
      c.changed.push_back(apps_.at(it->second).card);
    }
  }
  if (!c.everything) {
    for (auto it = gone_.rbegin(); it != gone_.rend() && it->first > seen; ++it) {
      c.gone.push_back(it->second);
    }
  }
  return c;
}

uint64_t Board::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

uint64_t Board::waitPast(uint64_t seen, std::chrono::steady_clock::time_point deadline) const {
  objc::HeldLock lock(mutex_);
  // After close() this returns at once even with no change, so a caller that loops must check
  // closed() too.
  lock.wait_until(changed_, deadline, [&] { return version_ > seen || closed_; });
  return version_;
}

void Board::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool Board::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

nlohmann::json cardJson(const Card& card) {
  nlohmann::json j = {{"key", card.key},
                      {"app", card.app},
                      {"name", card.name},
                      {"upcoming", card.upcoming},
                      {"maySkip", card.maySkip()},
                      {"arrived", std::chrono::duration_cast<std::chrono::milliseconds>(
                                      card.arrived.time_since_epoch())
                                      .count()},
                      {"sequence", card.sequence},
                      {"version", card.version}};
  // Optional fields are left out rather than sent as null.
  if (card.title) j["title"] = *card.title;
  if (card.subtitle) j["subtitle"] = *card.subtitle;
  if (card.skipable) j["skipable"] = *card.skipable;
  if (card.problem) j["problem"] = *card.problem;
  // The URL carries the sequence, not the version, so it changes with a new track but not when a
  // request or report alters the card.
  if (card.artwork) {
    j["artwork"] = {
        {"width", card.width},
        {"height", card.height},
        {"bytes", card.artwork->size()},
        {"url", "/api/apps/" + card.key + "/artwork.png?v=" + std::to_string(card.sequence)}};
  }
  if (!card.sentTrack) j["sentTrack"] = false;
  if (card.asked != Asked::kNothing) j["asked"] = card.asked == Asked::kSkip ? "skip" : "update";
  if (card.note) j["note"] = *card.note;
  if (card.closed) j["closed"] = true;
  j["order"] = orderOf(card);
  if (card.report) {
    j["report"] = {{"summary", reportSummary(*card.report)},
                   {"installed", card.report->value("installed", 0)},
                   {"steps", card.report->at("steps").size()}};
  }
  return j;
}

}  // namespace receiver
