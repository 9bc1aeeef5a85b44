// The players' lifetime and loop: one sd-event loop on a thread of its own
// owns every player, opens one when an app first sends, updates it, and
// retires it when the board lets the app's card go or when players of other
// apps need its place.
#include "tools/ondeck-receiver/mpris.h"

#include <sys/eventfd.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tools/ondeck-receiver/known_apps.h"
#include "tools/ondeck-receiver/mpris_interface.h"

namespace receiver {
namespace {

using mpris::Player;

struct EventUnref {
  void operator()(sd_event* e) const { sd_event_unref(e); }
};
struct SourceUnref {
  void operator()(sd_event_source* s) const { sd_event_source_unref(s); }
};

}  // namespace

// What the loop is told: a card to show, or that it has gone.
struct Mpris::Change {
  Card card;
  bool gone = false;
};

// The players' thread: an sd-event loop that owns every player, woken
// through an eventfd when show() or retire() has queued a change.
struct Mpris::Loop {
  Options options;
  std::string artDir;
  int wake = -1;  // eventfd; show() writes, the loop reads
  std::unique_ptr<sd_event, EventUnref> event;
  std::unique_ptr<sd_event_source, SourceUnref> wakeSource;
  std::thread thread;

  std::mutex mutex;
  std::vector<Change> queued;  // guarded by mutex
  bool quit = false;           // guarded by mutex

  // The loop's own: the players by app, and the order in which the players
  // of apps outside the registry were last shown (oldest first).
  std::unordered_map<std::string, std::unique_ptr<Player>> players;
  std::map<uint64_t, std::string> others;
  std::unordered_map<std::string, std::string> refused;  // app -> why no player; warned once

  void warn(const std::string& what) {
    if (options.warn) {
      options.warn(what);
    } else {
      std::fprintf(stderr, "ondeck-receiver: MPRIS: %s\n", what.c_str());
    }
  }

  static int onWake(sd_event_source*, int fd, uint32_t, void* userdata) {
    auto* self = static_cast<Loop*>(userdata);
    uint64_t count = 0;
    (void)!::read(fd, &count, sizeof count);
    std::vector<Change> changes;
    bool quitting = false;
    {
      std::lock_guard lock(self->mutex);
      changes.swap(self->queued);
      quitting = self->quit;
    }
    if (quitting) return sd_event_exit(self->event.get(), 0);
    // Only the last change of each app counts: under a burst, an app whose
    // card came and went before the loop woke gets no player at all.
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < changes.size(); ++i) last[changes[i].card.app] = i;
    for (size_t i = 0; i < changes.size(); ++i) {
      if (last[changes[i].card.app] != i) continue;
      if (changes[i].gone) {
        self->retire(changes[i].card.app);
      } else {
        self->apply(changes[i].card);
      }
    }
    return 0;
  }

  // A new player for that card's app, or null with a warning.
  std::unique_ptr<Player> open(const Card& card) {
    auto p = std::make_unique<Player>();
    p->card = card;
    p->options = &options;
    std::string name = busNameFor(card.app);
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    p->bus.reset(bus);
    if (r >= 0) r = mpris::publishInterfaces(*p);
    if (r >= 0) r = sd_bus_attach_event(p->bus.get(), event.get(), SD_EVENT_PRIORITY_NORMAL);
    if (r >= 0) r = sd_bus_request_name(p->bus.get(), name.c_str(), 0);
    if (r < 0) {
      std::string why = r == -EEXIST
                            ? "the name " + name + " is taken"
                            : platform::Error::fromErrno(r, "cannot publish " + name).reason;
      if (refused.emplace(card.app, why).second) warn(why + "; no player for " + card.app);
      return nullptr;
    }
    return p;
  }

  // Writes the card's artwork for mpris:artUrl; the previous file goes.
  void keepArtwork(Player& p) {
    if (!p.artFile.empty()) std::remove(p.artFile.c_str());
    p.artFile.clear();
    if (!p.card.artwork) return;
    std::string file =
        artDir + "/player-" + p.card.key + "-" + std::to_string(p.card.sequence) + ".png";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(p.card.artwork->data()),
              static_cast<std::streamsize>(p.card.artwork->size()));
    out.close();
    if (out) {
      p.artFile = file;
    } else {
      std::remove(file.c_str());
      warn("cannot write " + file + "; the track goes without artUrl");
    }
  }

  void retire(const std::string& app) {
    auto it = players.find(app);
    if (it == players.end()) return;
    others.erase(it->second->card.sequence);
    if (!it->second->artFile.empty()) std::remove(it->second->artFile.c_str());
    players.erase(it);  // the connection goes, and with it the bus name
  }

  void apply(const Card& card) {
    auto it = players.find(card.app);
    bool fresh = it == players.end();
    bool known = findKnownApp(card.app) != nullptr;
    if (fresh) {
      // Room for it: the player of another app outside the registry that
      // was shown longest ago goes.
      if (players.size() >= kMaxPlayers) {
        if (!known && others.empty()) return;
        if (!others.empty()) retire(others.begin()->second);
      }
      std::unique_ptr<Player> p = open(card);
      if (!p) return;
      it = players.emplace(card.app, std::move(p)).first;
    }
    Player& p = *it->second;
    bool couldEdit = p.canEditTracks();
    others.erase(p.card.sequence);
    p.card = card;
    if (!known) others.emplace(card.sequence, card.app);
    p.trackId = card.upcoming ? "/se/quillstone/ondeck/track/" + std::to_string(card.sequence) : "";
    keepArtwork(p);
    if (fresh) return;
    int r = mpris::announceTracks(p, couldEdit);
    if (r < 0) {
      warn(platform::Error::fromErrno(r, "cannot announce the new track of " + card.app).reason);
    }
  }
};

Mpris::Mpris(Options options) : loop_(std::make_unique<Loop>()) {
  loop_->options = std::move(options);
}

Mpris::~Mpris() {
  if (loop_->thread.joinable()) {
    {
      std::lock_guard lock(loop_->mutex);
      loop_->quit = true;
    }
    uint64_t one = 1;
    (void)!::write(loop_->wake, &one, sizeof one);
    loop_->thread.join();
  }
  loop_->players.clear();
  loop_->wakeSource.reset();
  loop_->event.reset();
  if (loop_->wake >= 0) ::close(loop_->wake);
  if (!loop_->artDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(loop_->artDir, ignored);
  }
}

platform::Result<void> Mpris::start() {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  if (!base || !*base) base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ondeck-mpris-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    return platform::Error::fromErrno(errno, "cannot make a folder for artwork (" + pattern + ")");
  }
  loop_->artDir = pattern;
  loop_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  sd_event* event = nullptr;
  int r = loop_->wake < 0 ? -errno : sd_event_new(&event);
  loop_->event.reset(event);
  if (r >= 0) {
    sd_event_source* source = nullptr;
    r = sd_event_add_io(event, &source, loop_->wake, EPOLLIN, &Loop::onWake, loop_.get());
    loop_->wakeSource.reset(source);
  }
  if (r < 0) return platform::Error::fromErrno(r, "cannot start the players' loop");
  loop_->thread = std::thread([event] { sd_event_loop(event); });
  return {};
}

void Mpris::show(const Card& card) {
  queue({card, false});
}

void Mpris::retire(const Card& card) {
  queue({card, true});
}

void Mpris::queue(Change change) {
  if (!loop_->thread.joinable()) return;
  {
    std::lock_guard lock(loop_->mutex);
    loop_->queued.push_back(std::move(change));
  }
  uint64_t one = 1;
  (void)!::write(loop_->wake, &one, sizeof one);
}

}  // namespace receiver
