// Reading the user info of a received signal into whatever its reader
// builds (a plist::Dict, Foundation objects), without a copy on the way.
//
//   MySink sink;                                   // a UserInfoSink
//   if (!bus::readUserInfo(message.received, sink)) ...   // malformed: drop it
//
// The reading trusts nothing: a value of a type outside the mapping, or
// nesting deeper than kMaxDepth (bus/message_check.h), makes it fail, and the
// sink's partial result is to be thrown away. A sink sees the values in wire
// order: the user info is one dictionary (beginDict ... endDict) whose
// entries are key() then one value; an array holds values.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "bus/transport.h"
#include "plist/value.h"

namespace bus {

class UserInfoSink {
 public:
  virtual void string(std::string_view s) = 0;  // valid UTF-8 without NUL bytes
  virtual void boolean(bool b) = 0;
  virtual void integer(int64_t i) = 0;
  virtual void real(double d) = 0;
  virtual void data(std::span<const uint8_t> bytes) = 0;
  virtual void date(double secondsSince2001) = 0;
  virtual void beginArray() = 0;
  virtual void endArray() = 0;
  virtual void beginDict() = 0;
  virtual void key(std::string_view k) = 0;  // the next value's key
  virtual void endDict() = 0;

 protected:
  ~UserInfoSink() = default;
};

// Reads the user info of a received distributed notification (whose
// signature decodeMessageDeferred() has checked), and checks that nothing
// follows it. Any number of readers may read it, one after the other.
bool readUserInfo(const Received& received, UserInfoSink& sink);

// The same into a dictionary (a key sent twice keeps its last value).
bool readUserInfo(const Received& received, plist::Dict& out);

}  // namespace bus
