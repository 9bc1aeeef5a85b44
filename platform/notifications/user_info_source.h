// The user info of a distributed notification, as Foundation objects, on its
// way to the bus: checked in one walk, then written straight into the signal.
//
//   notifications::UserInfoCheck c = notifications::checkUserInfo(info);
//   if (!c.propertyList) ...                  // raise: not a property list
//   if (!c.carriable) ...                     // raise: the bus cannot carry it
//   notifications::FoundationUserInfo source(info);
//   message.userInfoSource = &source;         // transport.postChecked(message)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bus/user_info_source.h"
#include "error/result.h"
#include "foundation/NSDictionary.h"

namespace notifications {

struct UserInfoCheck {
  bool propertyList = false;         // a dictionary of property-list objects, string keys
  platform::Result<void> carriable;  // whether the bus can carry it, as bus::checkCarriable() says
  uint64_t bytes = 0;  // its share of the encoded message (for bus::checkCarriableBeside)
};

// Checks a user info as foundation::toPlistValue() and bus::checkCarriable() would
// together, without building a copy.
UserInfoCheck checkUserInfo(id userInfo);

// A checked user info dictionary, borrowed for the time of a post.
class FoundationUserInfo final : public bus::UserInfoSource {
 public:
  explicit FoundationUserInfo(NSDictionary* dict) : dict_(dict) {}
  int appendTo(sd_bus_message* m) const override;
  plist::Dict toDict() const override;

 private:
  NSDictionary* dict_;
};

}  // namespace notifications
