#include "tools/ondeck-receiver/board.h"

#include <algorithm>

#include "tools/ondeck-receiver/install_report.h"
#include "tools/ondeck-receiver/known_apps.h"
#include "tools/ondeck-receiver/percent_encoding.h"

namespace receiver {
namespace {

std::optional<std::string> stringAt(const nlohmann::json& event, const char* key) {
  auto it = event.find(key);
  if (it == event.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

void Board::record(const nlohmann::json& event, Png artwork) {
  std::optional<std::string> kind = stringAt(event, "event");
  std::optional<std::string> app = stringAt(event, "app");
  if (!kind || !app || (*kind != "next" && *kind != "none")) return;

  Card card;
  card.app = *app;
  card.name = displayName(*app);
  if (const KnownApp* known = findKnownApp(*app)) card.appSkips = known->skips;
  card.upcoming = *kind == "next";
  card.title = stringAt(event, "title");
  card.subtitle = stringAt(event, "subtitle");
  if (auto it = event.find("skipable"); it != event.end() && it->is_boolean()) {
    card.skipable = it->get<bool>();
  }
  if (auto it = event.find("artwork"); artwork && it != event.end() && it->is_object()) {
    card.artwork = std::move(artwork);
    card.width = it->value("width", 0);
    card.height = it->value("height", 0);
  }
  card.arrived = std::chrono::system_clock::now();

  std::lock_guard calls(listenerMutex_);
  {
    std::lock_guard lock(mutex_);
    card.sequence = ++version_;
    auto old = std::find_if(cards_.begin(), cards_.end(),
                            [&](const Card& c) { return c.app == card.app; });
    if (old != cards_.end()) {
      card.report = std::move(old->report);
      cards_.erase(old);
    }
    cards_.push_back(card);
  }
  changed_.notify_all();
  for (const Listener& listener : listeners_) listener(card);
}

void Board::recordReport(const nlohmann::json& event) {
  std::optional<std::string> kind = stringAt(event, "event");
  std::optional<std::string> app = stringAt(event, "app");
  if (!kind || !app || *kind != "report") return;
  {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(cards_.begin(), cards_.end(), [&](const Card& c) { return c.app == *app; });
    if (it == cards_.end()) {
      Card card;
      card.app = *app;
      card.name = displayName(*app);
      if (const KnownApp* known = findKnownApp(*app)) card.appSkips = known->skips;
      card.sentTrack = false;
      card.arrived = std::chrono::system_clock::now();
      cards_.insert(cards_.begin(), std::move(card));  // the oldest: it has sent no track
      it = cards_.begin();
    }
    it->report = event;
    it->sequence = ++version_;
  }
  changed_.notify_all();
}

std::vector<Card> Board::cards() const {
  std::lock_guard lock(mutex_);
  return {cards_.rbegin(), cards_.rend()};
}

std::optional<Card> Board::card(const std::string& app) const {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(cards_.begin(), cards_.end(), [&](const Card& c) { return c.app == app; });
  if (it == cards_.end()) return std::nullopt;
  return *it;
}

uint64_t Board::version() const {
  std::lock_guard lock(mutex_);
  return version_;
}

uint64_t Board::waitPast(uint64_t seen, std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return version_ > seen || closed_; });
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
  nlohmann::json j = {{"app", card.app},
                      {"name", card.name},
                      {"upcoming", card.upcoming},
                      {"maySkip", card.maySkip()},
                      {"arrived", std::chrono::duration_cast<std::chrono::milliseconds>(
                                      card.arrived.time_since_epoch())
                                      .count()},
                      {"sequence", card.sequence}};
  if (card.title) j["title"] = *card.title;
  if (card.subtitle) j["subtitle"] = *card.subtitle;
  if (card.skipable) j["skipable"] = *card.skipable;
  if (card.artwork) {
    j["artwork"] = {{"width", card.width},
                    {"height", card.height},
                    {"bytes", card.artwork->size()},
                    {"url", "/api/apps/" + percentEncoded(card.app, "") +
                                "/artwork.png?v=" + std::to_string(card.sequence)}};
  }
  if (!card.sentTrack) j["sentTrack"] = false;
  if (card.report) {
    j["report"] = {{"summary", reportSummary(*card.report)},
                   {"installed", card.report->value("installed", 0)},
                   {"steps", card.report->at("steps").size()}};
  }
  return j;
}

}  // namespace receiver
