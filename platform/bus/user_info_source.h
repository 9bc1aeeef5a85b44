// A user info held in another form than plist::Dict (Foundation objects, say)
// that a post carries in place of Message::userInfo, so that the transport
// writes it straight into the signal without building a dictionary first.
//
//   bus::Message m{bus::Kind::Distributed, name, "", {}};
//   m.userInfoSource = &source;            // checked by its maker, see below
//   transport.postChecked(m);
//
// Its maker checks it as checkCarriable() would (bus/message_check.h): transports
// take it through postChecked() only and do not check it again.
#pragma once

#include <systemd/sd-bus.h>

#include "plist/value.h"

namespace bus {

class UserInfoSource {
 public:
  // Appends the user info to m as one "a{sv}"; a negative errno if sd-bus fails.
  virtual int appendTo(sd_bus_message* m) const = 0;
  // The same user info as a dictionary: what the in-process transport delivers.
  virtual plist::Dict toDict() const = 0;

 protected:
  ~UserInfoSource() = default;
};

}  // namespace bus
