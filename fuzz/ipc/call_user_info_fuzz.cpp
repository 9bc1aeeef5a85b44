// Fuzzes the callee side of the IPC center with what another process may
// post: the bytes are read as a property list and, when that is a
// dictionary the bus can carry, delivered as the user info of a call of each of the reference
// receiver's two actions. Nothing may crash, leak or raise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "bus/message_check.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"
#include "plist/file.h"
#include "tools/ondeck-receiver/receiver.h"

namespace {

receiver::Describer* gDescriber = nullptr;

void describeNext(id, SEL, id message) {
  (void)gDescriber->nextTrack(message);
}
void describeRegister(id, SEL, id message) {
  (void)gDescriber->registration(message);
}

struct Callee {
  Ref<> center;
  Ref<> target;
  Ref<> nextName, registerName;
};

Callee& callee() {
  static Callee c = [] {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // in-process transport only
    gDescriber = new receiver::Describer({});
    Class cls = ClassBuilder("FuzzReceiver", "NSObject")
                    .method<&describeNext>("handleIncomingNextTrackMessage:", "v@:@")
                    .method<&describeRegister>("handleIncomingRegisterMessage:", "v@:@")
                    .build();
    Callee made;
    made.target = msgSend<Ref<>>(cls, "new"_sel);
    made.center = msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, "se.quillstone.ondeck"_ns);
    msgSend<void>(made.center, "addTarget:action:"_sel, made.target,
                  "handleIncomingNextTrackMessage:"_sel);
    msgSend<void>(made.center, "addTarget:action:"_sel, made.target,
                  "handleIncomingRegisterMessage:"_sel);
    made.nextName = msgSend<Ref<>>(made.center, "_messageNameForSelector:"_sel,
                                   "handleIncomingNextTrackMessage:"_sel);
    made.registerName = msgSend<Ref<>>(made.center, "_messageNameForSelector:"_sel,
                                       "handleIncomingRegisterMessage:"_sel);
    return made;
  }();
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Callee& c = callee();
  std::optional<plist::Value> value = plist::parse(std::span<const uint8_t>(data, size));
  if (!value || !value->get<plist::Dict>()) return 0;
  // Only what the bus can carry reaches a callee from another process.
  if (!bus::checkCarriable({bus::Kind::Distributed, "fuzz", "", *value->get<plist::Dict>()})) {
    return 0;
  }
  Ref<> userInfo = foundation::fromPlistValue(*value);
  if (!ns_cast<NSDictionary>(userInfo)) return 0;
  for (id name : {c.nextName.get(), c.registerName.get()}) {
    Ref<> notification =
        msgSend<Ref<>>(objc_getClass("NSNotification"), "notificationWithName:object:userInfo:"_sel,
                       name, nil, userInfo);
    try {
      msgSend<void>(c.center, "_messageReceived:"_sel, notification);
    } catch (const ObjCException& e) {
      std::fprintf(stderr, "raised: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
