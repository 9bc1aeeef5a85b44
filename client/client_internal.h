// The client bridge's internal functions and names (not exported).
#pragma once

#include <type_traits>

#include "client/Ondeck.h"

namespace client {

// Names the IPC center of every message, begins every control notification
// name, and names the preference file.
inline NSString* programIdentifier() {
  return "se.quillstone.ondeck"_ns;
}

// The running app's bundle identifier, read afresh from the main bundle.
Ref<NSString> hostBundleIdentifier();

// The preference file's device path.
Ref<NSString> preferencesPath();

// "<program identifier>/<kind>/<host>", kind being kSkipNext or kManualUpdate.
Ref<NSString> controlNotificationName(NSString* kind, NSString* host);

BOOL isClientEnabled(NSString* name, NSString* host);
void registerCallbacksForBundle(NSString* host, CFNotificationCallback skipCallback,
                                CFNotificationCallback updateCallback);
void registerNotifyTokensForBundle(NSString* host, notify_handler_t skipHandler,
                                   notify_handler_t updateHandler, int* skipToken,
                                   int* updateToken);
void sendRegisterMessage(NSString* host);

// Runs f and answers its result, or R{} when anything escapes it: nothing
// the app hands an exported function may make it raise into the app.
template <class F>
std::invoke_result_t<F> withoutRaising(F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    if constexpr (!std::is_void_v<std::invoke_result_t<F>>) return {};
  }
}

// Sets the exported constants and registers the IPC classes; later calls do nothing.
void load();

}  // namespace client
