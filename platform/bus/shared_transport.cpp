// The process's transport: chosen once, kept until exit, stopped at exit.
#include <stdlib.h>

#include "bus/dbus_transport.h"
#include "bus/in_process_transport.h"

namespace bus {
namespace {

// Never destroyed: static destructors and other exit handlers may still
// post. Its delivery thread is stopped at exit instead.
TransportBase* sharedTransport = nullptr;

void stopAtExit() {
  sharedTransport->shutdown();
}

}  // namespace

Transport& Transport::shared() {
  static TransportBase* transport = [] {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    TransportBase* made;
    if (address && *address) {
      made = new DBusTransport(address);
    } else {
      made = new InProcessTransport();
    }
    sharedTransport = made;
    atexit(stopAtExit);
    return made;
  }();
  return *transport;
}

std::unique_ptr<Transport> Transport::makeInProcess() {
  return std::make_unique<InProcessTransport>();
}

std::unique_ptr<Transport> Transport::makeDBus(const std::string& address) {
  return std::make_unique<DBusTransport>(address);
}

}  // namespace bus
