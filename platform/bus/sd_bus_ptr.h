// sd-bus objects held in unique_ptrs that let them go with their own unref.
//
//   bus::BusPtr bus(raw);                 // closes and unrefs the connection
//   bus::MessagePtr m(raw);               // unrefs the message
#pragma once

#include <systemd/sd-bus.h>

#include <memory>

namespace bus {

struct BusClose {
  void operator()(sd_bus* b) const { sd_bus_close_unref(b); }
};
struct MessageUnref {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
struct SlotUnref {
  void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};

// A connection: closed, then unreferenced. Flush it first where what is
// queued must leave.
using BusPtr = std::unique_ptr<sd_bus, BusClose>;
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;

}  // namespace bus
