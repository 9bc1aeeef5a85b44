// The MPRIS 2 interface of one player: the root, Player and TrackList
// interfaces at /org/mpris/MediaPlayer2, answering from what the player's
// app sent last. The players' lifetime and loop are in mpris.cpp.
//
//   receiver::mpris::Player p;  // p.bus opened, p.card set
//   int r = receiver::mpris::publishInterfaces(p);
//   ... p.card = newer; r = receiver::mpris::announceTracks(p, editableBefore);
//
// Threading: a player is used on the players' thread only.
#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

#include "bus/sd_bus_ptr.h"
#include "tools/ondeck-receiver/mpris.h"

namespace receiver::mpris {

using bus::MessagePtr;
using bus::SlotPtr;

// A player's connection: what it queued (its last signals) leaves before it
// closes.
struct BusFlushClose {
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
using BusPtr = std::unique_ptr<sd_bus, BusFlushClose>;

// One app's player. It has a connection of its own: a client tells players
// apart by the connection a signal comes from and a call goes to (GDBus
// proxies address calls to the unique name of the name's owner), and every
// player has the same object path.
struct Player {
  BusPtr bus;
  SlotPtr slots[3];     // the three interfaces
  Card card;            // what the app sent last
  std::string trackId;  // the upcoming track's id; empty when none
  std::string artFile;  // its artwork file; empty when none
  const Mpris::Options* options = nullptr;

  bool canEditTracks() const { return card.skipable != false && card.appSkips; }
};

// Adds the three interfaces of `p` to its bus; a negative errno on failure.
int publishInterfaces(Player& p);
// Tells clients that the track list changed (TrackListReplaced, and the
// properties that changed with it); a negative errno on failure.
int announceTracks(Player& p, bool couldEditBefore);

}  // namespace receiver::mpris
