// Sets the client bridge up when the product loads, before any adapter runs.
#include <mutex>

#include "client/client_internal.h"
#include "ipc/ODCenter.h"

namespace client {

void load() {
  static std::once_flag once;
  std::call_once(once, [] { ipc::registerClasses(); });
}

}  // namespace client

__attribute__((constructor(ONDECK_LOAD_CLIENT))) static void clientLoad() {
  client::load();
}
