/*
 * Shows each app's upcoming track as an MPRIS player whose track list holds at most one track.
 * show() queues a card and wakes the loop thread through an eventfd; the loop creates the app's
 * player on its first card, updates it on later ones and announces the change. D-Bus calls are
 * answered on that same thread from the player's current card, so players need no lock; only the
 * queue and the quit flag are shared. start() must succeed before cards are taken, and the
 * destructor joins the thread before it frees what the loop used.
 */
#include "tools/ondeck-receiver/mpris.h"

#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "tools/ondeck-receiver/percent_encoding.h"

namespace receiver {
namespace {

// The three interfaces sit on this one object path, as MPRIS requires. Every player can use the
// same path because each has its own connection.
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kTrackList = "org.mpris.MediaPlayer2.TrackList";
// The track id that stands for "no track" in TrackListReplaced.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// The file's URL, as mpris:artUrl holds it.
std::string fileUrl(const std::string& path) {
  return "file://" + percentEncoded(path, "/");
}

// One app's player: its own connection, so that its bus name and its
// signals are its own.
struct Player {
  sd_bus* bus = nullptr;
  sd_bus_slot* slots[3] = {};  // the three interfaces
  Card card;                   // what the app sent last
  std::string trackId;         // the upcoming track's id; empty when none
  std::string artFile;         // its artwork file; empty when none
  // Borrowed from the Loop, which outlives its players.
  const Mpris::Options* options = nullptr;

  // An absent `skipable` compares unequal to false, so an app that does not state it counts as
  // allowing skips. Unlike Card::maySkip() this does not ask whether a track is upcoming: an empty
  // list can still be editable.
  bool canEditTracks() const { return card.skipable != false && card.appSkips; }

  // Also runs for a player that open() gave up halfway, so slots and bus may still be null. The
  // slots go first, which takes the callbacks holding this Player off the bus; the flush then
  // sends signals still queued before the connection closes.
  ~Player() {
    for (sd_bus_slot* s : slots) sd_bus_slot_unref(s);
    if (bus) sd_bus_flush_close_unref(bus);
    if (!artFile.empty()) std::remove(artFile.c_str());
  }
};

// `userdata` is the Player that open() registered with the vtables. The properties are declared
// with offset 0, so getters receive that pointer unchanged, just as methods do.
Player* playerOf(void* userdata) {
  return static_cast<Player*>(userdata);
}

// ---- property getters -------------------------------------------------------

int getFalse(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 0);
}
int getTrue(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 1);
}
int getOne(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
           sd_bus_error*) {
  return sd_bus_message_append(reply, "d", 1.0);
}
int getZero(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
  // The value goes through variadic arguments, where "x" reads 64 bits; a plain 0 would pass only
  // an int.
  return sd_bus_message_append(reply, "x", int64_t{0});
}
int getNoStrings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
  // For an array, the argument after the signature is the element count; 0 appends an empty array,
  // which must still be there for the reply to match its type.
  return sd_bus_message_append(reply, "as", 0);
}
int getIdentity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", playerOf(userdata)->card.name.c_str());
}
int getStopped(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "Stopped");
}
int getNoMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
  return sd_bus_message_append(reply, "a{sv}", 0);
}
int getTracks(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
              sd_bus_error*) {
  const Player* p = playerOf(userdata);
  // Without an upcoming track the list is empty; the empty id must not be sent, since it is not a
  // valid object path.
  if (p->trackId.empty()) return sd_bus_message_append(reply, "ao", 0);
  return sd_bus_message_append(reply, "ao", 1, p->trackId.c_str());
}
int getCanEditTracks(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                     void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "b", playerOf(userdata)->canEditTracks() ? 1 : 0);
}
// Rate and Volume are writable in the interface; this player cannot be
// controlled, so a write is refused.
int refuseWrite(sd_bus*, const char*, const char*, const char* property, sd_bus_message*, void*,
                sd_bus_error* error) {
  // sd_bus_error_setf returns a negative errno, which makes sd-bus answer the write with this
  // error.
  return sd_bus_error_setf(error, SD_BUS_ERROR_PROPERTY_READ_ONLY,
                           "%s cannot be set: this player shows the upcoming track and does "
                           "not control playback",
                           property);
}

// ---- methods ----------------------------------------------------------------

// The methods of a player that cannot be controlled: no effect.
int noEffect(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "");
}

int notSupported(sd_bus_message* m, void*, sd_bus_error* error) {
  return sd_bus_error_setf(error, SD_BUS_ERROR_NOT_SUPPORTED,
                           "%s: the receiver cannot add tracks to the app's queue or play one",
                           sd_bus_message_get_member(m));
}

// Appends the metadata of the upcoming track.
int appendMetadata(sd_bus_message* reply, const Player& p) {
  // Writes one a{sv} dictionary. Title, artist and artwork are left out when the card lacks them,
  // while the track id is written every time, so callers must make sure that it is not empty. The
  // first failure skips the remaining steps and is returned.
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r < 0) return r;
  r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", p.trackId.c_str());
  if (r >= 0 && p.card.title) {
    r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", p.card.title->c_str());
  }
  if (r >= 0 && p.card.subtitle) {
    // xesam:artist is a list of strings in MPRIS, so the subtitle goes in as a list of one.
    r = sd_bus_message_append(reply, "{sv}", "xesam:artist", "as", 1, p.card.subtitle->c_str());
  }
  if (r >= 0 && !p.artFile.empty()) {
    r = sd_bus_message_append(reply, "{sv}", "mpris:artUrl", "s", fileUrl(p.artFile).c_str());
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

// Reads all the requested ids before it builds the reply. Ids other than the current track's are
// skipped, so a client asking about a replaced track gets an empty array, not an error.
int getTracksMetadata(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const Player* p = playerOf(userdata);
  std::vector<std::string> asked;
  int r = sd_bus_message_enter_container(m, 'a', "o");
  if (r < 0) return r;
  const char* id = nullptr;
  while ((r = sd_bus_message_read(m, "o", &id)) > 0) asked.emplace_back(id);
  if (r < 0) return r;
  r = sd_bus_message_exit_container(m);
  if (r < 0) return r;

  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(m, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "a{sv}");
  for (const std::string& a : asked) {
    if (r < 0) break;
    if (!p->trackId.empty() && a == p->trackId) r = appendMetadata(reply, *p);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  // With a null bus, sd-bus sends the message on the connection it was created for.
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// Asks the app to skip, but leaves the list as it is: the track goes only when the app sends its
// next card and apply() replaces it. A successful reply thus means that the request was posted,
// not that the app has skipped. The id is compared first, so a late call for track/7 when track/8
// is current cannot skip the newer track.
int removeTrack(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const Player* p = playerOf(userdata);
  const char* id = nullptr;
  int r = sd_bus_message_read(m, "o", &id);
  if (r < 0) return r;
  // A track that is not in the list: no effect.
  if (p->trackId.empty() || p->trackId != id) return sd_bus_reply_method_return(m, "");
  if (!p->canEditTracks()) {
    return sd_bus_error_setf(error, SD_BUS_ERROR_NOT_SUPPORTED,
                             "the upcoming track of %s may not be skipped", p->card.app.c_str());
  }
  if (!p->options->post(Control::kSkip, p->card.app)) {
    return sd_bus_error_setf(error, SD_BUS_ERROR_FAILED, "could not post %s",
                             controlName(Control::kSkip, p->card.app).c_str());
  }
  return sd_bus_reply_method_return(m, "");
}

// ---- vtables ----------------------------------------------------------------

const sd_bus_vtable kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", getTrue, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", getIdentity, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", getNoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", getNoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// Nothing here depends on the card: playback reads as stopped, the metadata as empty and every
// control as unavailable. The upcoming track is not the playing one, so it shows only in the
// TrackList interface.
const sd_bus_vtable kPlayerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", noEffect, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", getStopped, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", getOne, refuseWrite, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Metadata", "a{sv}", getNoMetadata, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", getOne, refuseWrite, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Position", "x", getZero, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", getOne, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", getOne, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoNext", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoPrevious", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanPlay", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanPause", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanSeek", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanControl", "b", getFalse, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// sd-bus checks a call's arguments against the signatures given here before it runs the handler,
// so a handler's reads must follow the same types.
const sd_bus_vtable kTrackListTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetTracksMetadata", "ao", "aa{sv}", getTracksMetadata,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AddTrack", "sob", "", notSupported, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RemoveTrack", "o", "", removeTrack, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GoTo", "o", "", notSupported, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("TrackListReplaced", "aoo", 0), SD_BUS_SIGNAL("TrackAdded", "a{sv}o", 0),
    SD_BUS_SIGNAL("TrackRemoved", "o", 0), SD_BUS_SIGNAL("TrackMetadataChanged", "oa{sv}", 0),
    // Tracks changes are announced without the new value, as the interface
    // asks; clients follow TrackListReplaced.
    SD_BUS_PROPERTY("Tracks", "ao", getTracks, 0, SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    SD_BUS_PROPERTY("CanEditTracks", "b", getCanEditTracks, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_VTABLE_END};

}  // namespace

// Turns a bundle identifier into a valid D-Bus name, element by element: letters and digits stay,
// other characters become '_'. "com.my-app.2go" gives
// "org.mpris.MediaPlayer2.ondeck.com.my_app._2go". Two identifiers can end up with one name, as
// "a-b" and "a_b" do; the second app then finds the name taken in open().
std::string busNameFor(std::string_view bundle) {
  std::string name = "org.mpris.MediaPlayer2.ondeck";
  std::string element;
  auto flush = [&] {
    // D-Bus allows neither an empty element in a name nor one that starts with a digit.
    if (element.empty() || std::isdigit(static_cast<unsigned char>(element[0]))) {
      element.insert(element.begin(), '_');
    }
    name += '.';
    name += element;
    element.clear();
  };
  for (char c : bundle) {
    if (c == '.') {
      flush();
    } else {
      element += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
  }
  // The last element has no dot after it to trigger the flush.
  flush();
  // 255 bytes is the longest name that D-Bus allows.
  if (name.size() > 255) name.resize(255);
  return name;
}

// The players' thread: an sd-event loop that owns every player, woken
// through an eventfd when show() has queued a card.
struct Mpris::Loop {
  Options options;
  // Made by start() and removed with its contents by ~Mpris(); empty until then.
  std::string artDir;
  int wake = -1;  // eventfd; show() writes, the loop reads
  sd_event* event = nullptr;
  sd_event_source* wakeSource = nullptr;
  std::thread thread;

  std::mutex mutex;
  std::deque<Card> queued;  // guarded by mutex
  bool quit = false;        // guarded by mutex

  // Held by pointer so that a Player's address stays fixed: sd-bus keeps it as the callbacks'
  // userdata.
  std::map<std::string, std::unique_ptr<Player>> players;  // by app; the loop's own
  std::map<std::string, std::string> refused;              // app -> why no player; warned once

  void warn(const std::string& what) {
    if (options.warn) {
      options.warn(what);
    } else {
      std::fprintf(stderr, "ondeck-receiver: MPRIS: %s\n", what.c_str());
    }
  }

  // Runs on the loop thread. Several show() calls may add up to one wake-up, so it takes the whole
  // queue, not one card. The counter is read before the queue is taken: a card queued afterwards
  // leaves the eventfd readable and wakes the loop again.
  static int onWake(sd_event_source*, int fd, uint32_t, void* userdata) {
    auto* self = static_cast<Loop*>(userdata);
    // Reading sets the counter back to zero; otherwise the source would stay ready and fire
    // without end.
    uint64_t count = 0;
    (void)!::read(fd, &count, sizeof count);
    std::deque<Card> cards;
    bool quitting = false;
    {
      std::lock_guard lock(self->mutex);
      // The swap keeps the lock short: apply() writes files and talks to the bus, and show()
      // should not wait for that.
      cards.swap(self->queued);
      quitting = self->quit;
    }
    // Cards still queued when the receiver quits are dropped.
    if (quitting) return sd_event_exit(self->event, 0);
    for (const Card& c : cards) self->apply(c);
    return 0;
  }

  // A new player for that card's app, or null with a warning.
  std::unique_ptr<Player> open(const Card& card) {
    // Each step runs only if the ones before it succeeded, and on failure the half-built Player
    // cleans up after itself. The name is requested last, so whoever sees it appear finds the
    // three interfaces in place.
    auto p = std::make_unique<Player>();
    p->card = card;
    p->options = &options;
    std::string name = busNameFor(card.app);
    int r = sd_bus_open_user(&p->bus);
    if (r >= 0)
      r = sd_bus_add_object_vtable(p->bus, &p->slots[0], kPath, kRoot, kRootTable, p.get());
    if (r >= 0) {
      r = sd_bus_add_object_vtable(p->bus, &p->slots[1], kPath, kPlayer, kPlayerTable, p.get());
    }
    if (r >= 0) {
      r = sd_bus_add_object_vtable(p->bus, &p->slots[2], kPath, kTrackList, kTrackListTable,
                                   p.get());
    }
    if (r >= 0) r = sd_bus_attach_event(p->bus, event, SD_EVENT_PRIORITY_NORMAL);
    // Without flags the request neither queues for the name nor takes it from its owner: it fails
    // with -EEXIST when another connection has it.
    if (r >= 0) r = sd_bus_request_name(p->bus, name.c_str(), 0);
    if (r < 0) {
      std::string why = r == -EEXIST ? "the name " + name + " is taken"
                                     : "cannot publish " + name + ": " + std::strerror(-r);
      // apply() tries again with each later card of the app, so a name that has become free is
      // picked up; emplace reports an insertion only the first time, which keeps the warning to
      // one per app.
      if (refused.emplace(card.app, why).second) warn(why + "; no player for " + card.app);
      return nullptr;
    }
    return p;
  }

  // Writes the card's artwork for mpris:artUrl; the previous file goes.
  void keepArtwork(Player& p) {
    // Works from p.card, so the new card must be in place before the call.
    if (!p.artFile.empty()) std::remove(p.artFile.c_str());
    p.artFile.clear();
    if (!p.card.artwork) return;
    // The first 30 characters are "org.mpris.MediaPlayer2.ondeck" and its dot, which leaves
    // "com.spotify.client-12.png" for card 12 of that app. The sequence number gives each card's
    // artwork its own URL, so a client that caches by URL does not show the previous picture.
    std::string file = artDir + "/" + busNameFor(p.card.app).substr(30) + "-" +
                       std::to_string(p.card.sequence) + ".png";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(p.card.artwork->data()),
              static_cast<std::streamsize>(p.card.artwork->size()));
    out.close();
    // Checked after close(), so that an error in writing out the last buffered bytes counts too.
    if (out) {
      p.artFile = file;
    } else {
      std::remove(file.c_str());
      warn("cannot write " + file + "; the track goes without artUrl");
    }
  }

  // Brings the app's player up to the card. No client call is answered halfway through, as the
  // same thread dispatches those once this returns.
  void apply(const Card& card) {
    auto it = players.find(card.app);
    bool fresh = it == players.end();
    if (fresh) {
      std::unique_ptr<Player> p = open(card);
      if (!p) return;
      it = players.emplace(card.app, std::move(p)).first;
    }
    Player& p = *it->second;
    // Taken before the card is replaced, to tell below whether the value changed.
    bool couldEdit = p.canEditTracks();
    p.card = card;
    // The id comes from the message's sequence number, so even the same track sent again gets a
    // new id, such as ".../track/12" and then ".../track/15".
    p.trackId = card.upcoming ? "/se/quillstone/ondeck/track/" + std::to_string(card.sequence) : "";
    keepArtwork(p);
    // A player that has just appeared has no earlier list to replace; clients read its properties
    // as they find it.
    if (fresh) return;

    sd_bus_message* signal = nullptr;
    int r = sd_bus_message_new_signal(p.bus, &signal, kPath, kTrackList, "TrackListReplaced");
    if (r >= 0 && p.trackId.empty()) r = sd_bus_message_append(signal, "ao", 0);
    if (r >= 0 && !p.trackId.empty()) r = sd_bus_message_append(signal, "ao", 1, p.trackId.c_str());
    // The signal's second value names the current track, and this player has none.
    if (r >= 0) r = sd_bus_message_append(signal, "o", kNoTrack);
    if (r >= 0) r = sd_bus_send(p.bus, signal, nullptr);
    sd_bus_message_unref(signal);
    // Tracks is announced for every card, CanEditTracks only when it has changed. The property
    // names end with a null pointer.
    if (r >= 0 && couldEdit != p.canEditTracks()) {
      r = sd_bus_emit_properties_changed(p.bus, kPath, kTrackList, "Tracks", "CanEditTracks",
                                         nullptr);
    } else if (r >= 0) {
      r = sd_bus_emit_properties_changed(p.bus, kPath, kTrackList, "Tracks", nullptr);
    }
    if (r < 0) warn("cannot announce the new track of " + card.app + ": " + std::strerror(-r));
  }
};

Mpris::Mpris(Options options) : loop_(std::make_unique<Loop>()) {
  loop_->options = std::move(options);
}

// Also cleans up when start() was not called or failed partway: then there is no thread to join,
// and the checks and unrefs below accept what was not made. The thread is joined first, because
// players and event loop are its own while it runs. The players go before the event loop that
// their connections are attached to, and the folder goes last.
Mpris::~Mpris() {
  if (loop_->thread.joinable()) {
    {
      std::lock_guard lock(loop_->mutex);
      loop_->quit = true;
    }
    // quit is set before the wake-up, so the onWake() that this write causes is sure to see it.
    uint64_t one = 1;
    (void)!::write(loop_->wake, &one, sizeof one);
    loop_->thread.join();
  }
  loop_->players.clear();
  sd_event_source_unref(loop_->wakeSource);
  sd_event_unref(loop_->event);
  if (loop_->wake >= 0) ::close(loop_->wake);
  if (!loop_->artDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(loop_->artDir, ignored);
  }
}

// Makes the artwork folder, the eventfd and the loop, then starts the thread. Success does not
// mean that the bus was reached: connections are opened per app in open(), and their failures
// become warnings. Call it once, since assigning to a running std::thread ends the process.
bool Mpris::start(std::string* why) {
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  if (!base || !*base) base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/ondeck-mpris-XXXXXX";
  // mkdtemp replaces the X's in place, so afterwards `pattern` holds the real folder name.
  if (!mkdtemp(pattern.data())) {
    *why = "cannot make a folder for artwork (" + pattern + "): " + std::strerror(errno);
    return false;
  }
  loop_->artDir = pattern;
  loop_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int r = loop_->wake < 0 ? -errno : sd_event_new(&loop_->event);
  if (r >= 0) {
    r = sd_event_add_io(loop_->event, &loop_->wakeSource, loop_->wake, EPOLLIN, &Loop::onWake,
                        loop_.get());
  }
  if (r < 0) {
    *why = std::string("cannot start the players' loop: ") + std::strerror(-r);
    return false;
  }
  sd_event* event = loop_->event;
  // From here on only this thread may touch the event loop, as sd-event is not thread-safe; others
  // reach it through the eventfd. sd_event_loop returns once onWake() has called sd_event_exit.
  loop_->thread = std::thread([event] { sd_event_loop(event); });
  return true;
}

// Queues a copy of the card and returns without waiting for the bus. Cards that come before
// start() has succeeded are dropped.
void Mpris::show(const Card& card) {
  if (!loop_->thread.joinable()) return;
  {
    std::lock_guard lock(loop_->mutex);
    loop_->queued.push_back(card);
  }
  // Written after the card is queued, so the loop finds it when it wakes. An eventfd takes exactly
  // eight bytes and adds them to its counter.
  uint64_t one = 1;
  (void)!::write(loop_->wake, &one, sizeof one);
}

}  // namespace receiver
