/*
 * Answers D-Bus clients for one player and builds the bus name it is published under.
 * publishInterfaces hangs three vtables on the player's connection with the Player itself as
 * userdata; from then on sd-bus calls the getters and methods, which read the card, track id and
 * artwork file as they stand at that moment. The caller changes those fields first and calls
 * announceTracks after, so that a client asking back on the signal sees the new state. RemoveTrack
 * is the one call passed on to the app, through the options' ask function. busNameFor uses no
 * player: its result depends on the identifier alone.
 */
#include "tools/ondeck-receiver/mpris_interface.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "tools/ondeck-receiver/percent_encoding.h"

namespace receiver {
namespace mpris {
namespace {

// Used both to register the vtables and to send the signals; the two must agree, because
// sd_bus_emit_properties_changed looks up the properties registered at this path.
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

// The userdata is the Player that publishInterfaces registered. sd-bus adds a property's offset to
// that pointer before it calls the getter, so the cast holds only while the property entries in
// the tables keep offset 0.
Player* playerOf(void* userdata) {
  return static_cast<Player*>(userdata);
}

// ---- property getters -------------------------------------------------------

int getFalse(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
  // For "b" sd-bus reads an int from the variable arguments, not a bool.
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
  // The type "x" takes 64 bits from the variable arguments; a plain 0 would pass an int of the
  // wrong width.
  return sd_bus_message_append(reply, "x", int64_t{0});
}
int getNoStrings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
  // An array is appended as its element count and then the elements, so a count of 0 needs no
  // further argument.
  return sd_bus_message_append(reply, "as", 0);
}
int getIdentity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                void* userdata, sd_bus_error*) {
  // "Spotify — up next": what this player shows, and not a name that a
  // player of the app itself may also have.
  std::string identity = playerOf(userdata)->card.name + " — up next";
  // The append copies the text into the message, so the local string may go when this returns.
  return sd_bus_message_append(reply, "s", identity.c_str());
}
int getStopped(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "Stopped");
}
int getNoMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
  // An empty dictionary rather than an error: clients that read all properties at once still get a
  // complete answer.
  return sd_bus_message_append(reply, "a{sv}", 0);
}
int getTracks(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
              sd_bus_error*) {
  const Player* p = playerOf(userdata);
  // An empty id is not a valid object path, so "no track" has to be an array without elements and
  // not an array holding an empty string.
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
  // sd_bus_error_setf fills in the error and returns a matching negative errno; returning that is
  // what makes sd-bus send the error to the caller.
  return sd_bus_error_setf(error, SD_BUS_ERROR_PROPERTY_READ_ONLY,
                           "%s cannot be set: this player shows the upcoming track and does "
                           "not control playback",
                           property);
}

// ---- methods ----------------------------------------------------------------

// The methods of a player that cannot be controlled: no effect.
int noEffect(sd_bus_message* m, void*, sd_bus_error*) {
  // The arguments of Seek, SetPosition and OpenUri stay unread; the empty reply still has to go
  // out, or the client would wait until its call times out.
  return sd_bus_reply_method_return(m, "");
}

// Serves both AddTrack and GoTo; the member name read from the message tells the client which of
// them was refused.
int notSupported(sd_bus_message* m, void*, sd_bus_error* error) {
  return sd_bus_error_setf(error, SD_BUS_ERROR_NOT_SUPPORTED,
                           "%s: the receiver cannot add tracks to the app's queue or play one",
                           sd_bus_message_get_member(m));
}

// Appends the metadata of the upcoming track.
int appendMetadata(sd_bus_message* reply, const Player& p) {
  // Opens one a{sv} inside the array that getTracksMetadata has open. After a failure the
  // container stays open, so the caller must drop the whole message and not send it.
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r < 0) return r;
  r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", p.trackId.c_str());
  if (r >= 0 && p.card.title) {
    r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", p.card.title->c_str());
  }
  if (r >= 0 && p.card.subtitle) {
    // xesam:artist is a list of strings even for a single artist, so the subtitle goes in whole as
    // a list of one.
    r = sd_bus_message_append(reply, "{sv}", "xesam:artist", "as", 1, p.card.subtitle->c_str());
  }
  if (r >= 0 && !p.artFile.empty()) {
    // The temporary URL lives until the end of this statement, and the append has copied it by
    // then.
    r = sd_bus_message_append(reply, "{sv}", "mpris:artUrl", "s", fileUrl(p.artFile).c_str());
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

// Reads the whole request before it builds the reply. Ids that are not the current track are left
// out without an error, so the answer may be shorter than the request or empty; an id asked for
// twice is answered twice.
int getTracksMetadata(sd_bus_message* m, void* userdata, sd_bus_error*) {
  const Player* p = playerOf(userdata);
  std::vector<std::string> asked;
  int r = sd_bus_message_enter_container(m, 'a', "o");
  if (r < 0) return r;
  // The pointer that the read yields belongs to the request message; the vector keeps copies.
  const char* id = nullptr;
  while ((r = sd_bus_message_read(m, "o", &id)) > 0) asked.emplace_back(id);
  // The read gives 0 at the end of the array and a negative errno on a real failure, so only the
  // latter ends the call here.
  if (r < 0) return r;
  r = sd_bus_message_exit_container(m);
  if (r < 0) return r;

  sd_bus_message* made = nullptr;
  r = sd_bus_message_new_method_return(m, &made);
  // Takes ownership at once, so that each later failure releases the half-built reply; after a
  // failed creation it holds null and r keeps the steps below from using it.
  MessagePtr reply(made);
  if (r >= 0) r = sd_bus_message_open_container(reply.get(), 'a', "a{sv}");
  for (const std::string& a : asked) {
    if (r < 0) break;
    if (!p->trackId.empty() && a == p->trackId) r = appendMetadata(reply.get(), *p);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply.get());
  // With a null bus, sd-bus sends on the connection the message belongs to.
  if (r >= 0) r = sd_bus_send(nullptr, reply.get(), nullptr);
  return r;
}

// Turns the removal into a skip request to the app. The id must match the current one, and since
// ids carry the card's sequence, a client still holding .../track/7 cannot skip track 8 by
// mistake. Success leaves the list as it is: it changes when the app's next card arrives.
int removeTrack(sd_bus_message* m, void* userdata, sd_bus_error* error) {
  const Player* p = playerOf(userdata);
  const char* id = nullptr;
  int r = sd_bus_message_read(m, "o", &id);
  if (r < 0) return r;
  // A track that is not in the list: no effect.
  if (p->trackId.empty() || p->trackId != id) return sd_bus_reply_method_return(m, "");
  // Checked again here although CanEditTracks tells clients the same, because a client may call
  // without reading the property.
  if (!p->canEditTracks()) {
    return sd_bus_error_setf(error, SD_BUS_ERROR_NOT_SUPPORTED,
                             "the upcoming track of %s may not be skipped", p->card.app.c_str());
  }
  // Runs on the loop's thread that serves all the players, so the others wait until ask returns.
  if (platform::Result<void> asked = p->options->ask(Control::kSkip, p->card.app); !asked) {
    return sd_bus_error_setf(error, SD_BUS_ERROR_FAILED, "%s", asked.error().reason.c_str());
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

// The signatures and names here are what clients see. PROPERTY_CONST promises that a value stays
// the same while the object exists, which fits these fixed getters; one that begins to follow the
// card needs a flag that announces changes.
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

// The two properties follow the card, so neither is constant, and announceTracks must name them
// when they change. sd-bus checks a call's arguments against the signature before it runs the
// handler, which is why the handlers read them without checking types.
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

// Needs an open bus in p.bus. The address of p is kept by sd-bus, so the Player must not move
// while its slots live; mpris.cpp holds it through a unique_ptr for that reason. It runs before
// the bus name is requested, so a client that sees the name finds the interfaces in place.
int publishInterfaces(Player& p) {
  const struct {
    const char* interface;
    const sd_bus_vtable* table;
  } kInterfaces[] = {{kRoot, kRootTable}, {kPlayer, kPlayerTable}, {kTrackList, kTrackListTable}};
  // The index is also the place in Player::slots, which has room for three: a fourth interface
  // needs a larger array there.
  for (size_t i = 0; i < std::size(kInterfaces); ++i) {
    sd_bus_slot* slot = nullptr;
    int r = sd_bus_add_object_vtable(p.bus.get(), &slot, kPath, kInterfaces[i].interface,
                                     kInterfaces[i].table, &p);
    // Interfaces added before the failure stay in their slots and are removed when the caller
    // drops the player.
    if (r < 0) return r;
    p.slots[i].reset(slot);
  }
  return 0;
}

// Call it after the card and track id are replaced, with couldEditBefore taken from
// canEditTracks() before that; taken later, the two would be equal and a change of CanEditTracks
// would go unannounced.
int announceTracks(Player& p, bool couldEditBefore) {
  sd_bus_message* made = nullptr;
  int r = sd_bus_message_new_signal(p.bus.get(), &made, kPath, kTrackList, "TrackListReplaced");
  MessagePtr signal(made);
  // The signal's "aoo" body is built in two steps: the list of ids, empty or of one, and then the
  // current track.
  if (r >= 0 && p.trackId.empty()) r = sd_bus_message_append(signal.get(), "ao", 0);
  if (r >= 0 && !p.trackId.empty()) {
    r = sd_bus_message_append(signal.get(), "ao", 1, p.trackId.c_str());
  }
  // The second argument names the track now playing, which the receiver does not know, so it is
  // "no track" even when the list holds one.
  if (r >= 0) r = sd_bus_message_append(signal.get(), "o", kNoTrack);
  if (r >= 0) r = sd_bus_send(p.bus.get(), signal.get(), nullptr);
  // CanEditTracks is named only when it really changed; Tracks is named every time. The list of
  // names ends with a null pointer.
  if (r >= 0 && couldEditBefore != p.canEditTracks()) {
    r = sd_bus_emit_properties_changed(p.bus.get(), kPath, kTrackList, "Tracks", "CanEditTracks",
                                       nullptr);
  } else if (r >= 0) {
    r = sd_bus_emit_properties_changed(p.bus.get(), kPath, kTrackList, "Tracks", nullptr);
  }
  return r;
}

}  // namespace mpris

namespace {

constexpr size_t kMaxBusName = 255;
// Has no dot at its end, because busNameFor puts one before each element.
constexpr std::string_view kPlayerPrefix = "org.mpris.MediaPlayer2.ondeck";

// FNV-1a, 64 bits: a short, stable mark of an identifier too long to keep.
uint64_t fingerprint(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325u;
  // The multiplication wraps modulo 2^64, as the hash intends; the unsigned char keeps bytes above
  // 127 from being sign-extended.
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3u;
  return h;
}

}  // namespace

// For example, "com.foo_bar.2go" gives the prefix and ".com.foo_5Fbar._32go". An empty identifier
// counts as one empty element and gives the prefix and "._".
std::string busNameFor(std::string_view bundle) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name(kPlayerPrefix);
  // Each element of the identifier becomes one of the name. Letters, digits
  // and '-' stay; every other byte, '_' included, and a digit that would
  // start an element, become '_' and two hex digits; an empty element is a
  // lone '_'. So the mapping is one to one and every element valid.
  size_t start = 0;
  for (;;) {
    size_t end = bundle.find('.', start);
    std::string_view element =
        bundle.substr(start, end == std::string_view::npos ? end : end - start);
    name += '.';
    if (element.empty()) name += '_';
    for (size_t i = 0; i < element.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(element[i]);
      // isalnum depends on the locale, so c < 0x80 keeps it to ASCII. It also needs the unsigned
      // value from the line above, since a negative char would be undefined behaviour.
      bool keep = (std::isalnum(c) && c < 0x80 && !(i == 0 && std::isdigit(c))) || c == '-';
      if (keep) {
        name += static_cast<char>(c);
      } else {
        name += '_';
        name += kHex[c >> 4];
        name += kHex[c & 15];
      }
    }
    if (end == std::string_view::npos) break;
    // After a trailing dot, start equals the identifier's size, which find and substr still
    // accept; the next round then adds the empty element, so "a." ends in ".a._".
    start = end + 1;
  }
  if (name.size() <= kMaxBusName) return name;
  // Too long: what fits, then a fingerprint of the whole identifier as an
  // element of its own, so that identifiers alike in their first 200-odd
  // characters still get names of their own.
  char mark[20];
  // Two characters and 16 hex digits make 18, which with the closing zero fits the 20 bytes. The
  // zero padding keeps the length fixed.
  std::snprintf(mark, sizeof mark, "._%016llx",
                static_cast<unsigned long long>(fingerprint(bundle)));
  // Leaves 255 - 18 = 237 characters. The trimming below removes a dot at the cut, which would
  // otherwise meet the mark's own dot and form an empty, invalid element; it only shortens, so the
  // result stays within the limit.
  name.resize(kMaxBusName - std::strlen(mark));
  while (!name.empty() && (name.back() == '.' || name.back() == '_')) name.pop_back();
  // A cut inside an escape leaves '_' and one hex digit: drop that too.
  if (name.size() >= 2 && name[name.size() - 2] == '_') name.resize(name.size() - 2);
  while (!name.empty() && (name.back() == '.' || name.back() == '_')) name.pop_back();
  return name + mark;
}

}  // namespace receiver
