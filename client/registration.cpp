// Registration for the receiver's control notifications: the skip and update
// notifications of the running app.
#include "client/client_internal.h"
#include "client/request_gate.h"
#include "foundation/Foundation.h"

namespace client {

// For kind "skipNext" and host "com.spotify.client" this gives
// "se.quillstone.ondeck/skipNext/com.spotify.client". The poster has to use the identical string,
// so a change to the format must be made on both sides.
Ref<NSString> controlNotificationName(NSString* kind, NSString* host) {
  return NSStringWithFormat("%@/%@/%@", programIdentifier(), kind, host);
}

// The two callbacks are independent, and either may be null. The names use literals rather than
// kSkipNext and kManualUpdate, which may still be unset if an adapter registers while the product
// loads.
void registerCallbacksForBundle(NSString* host, CFNotificationCallback skipCallback,
                                CFNotificationCallback updateCallback) {
  // With a null observer these registrations can never be removed: they last
  // as long as the process.
  if (skipCallback) {
    CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), nullptr,
                                    skipCallback, controlNotificationName("skipNext"_ns, host),
                                    nullptr, CFNotificationSuspensionBehavior(0));
  }
  if (updateCallback) {
    CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), nullptr,
                                    updateCallback,
                                    controlNotificationName("manualUpdate"_ns, host), nullptr,
                                    CFNotificationSuspensionBehavior(0));
  }
}

void registerNotifyTokensForBundle(NSString* host, notify_handler_t skipHandler,
                                   notify_handler_t updateHandler, int* skipToken,
                                   int* updateToken) {
  if (skipHandler) {
    Ref<NSString> name = controlNotificationName("skipNext"_ns, host);
    // The named Ref keeps the string alive while its characters are being read. Delivery goes
    // through the main queue, so a handler waits until the main thread services that queue.
    notify_register_dispatch(name->c_str(), skipToken, dispatch_get_main_queue(),
                             RequestGate::wrap(skipHandler));
  }
  if (updateHandler) {
    Ref<NSString> name = controlNotificationName("manualUpdate"_ns, host);
    notify_register_dispatch(name->c_str(), updateToken, dispatch_get_main_queue(),
                             RequestGate::wrap(updateHandler));
  }
}

}  // namespace client

extern "C" {

// The host lookup sits inside the guard too, so a failure there registers nothing. Nothing records
// earlier calls, so calling again repeats the registration.
void registerCallbacks(CFNotificationCallback skipCallback, CFNotificationCallback updateCallback) {
  client::withoutRaising([&] {
    Ref<NSString> host = client::hostBundleIdentifier();
    client::registerCallbacksForBundle(host, skipCallback, updateCallback);
  });
}

void registerNotifyTokens(notify_handler_t skipHandler, notify_handler_t updateHandler,
                          int* skipToken, int* updateToken) {
  // Skip is registered before update, and nothing is rolled back: if the update step throws, the
  // skip registration and its token remain.
  client::withoutRaising([&] {
    Ref<NSString> host = client::hostBundleIdentifier();
    client::registerNotifyTokensForBundle(host, skipHandler, updateHandler, skipToken, updateToken);
  });
}

void registerNotify(notify_handler_t skipHandler, notify_handler_t updateHandler) {
  client::withoutRaising([&] {
    Ref<NSString> host = client::hostBundleIdentifier();
    // The tokens are dropped: these registrations last as long as the process.
    int scratch = 0;
    // Both registrations can share one int because neither token is read afterwards; the update
    // token simply overwrites the skip token.
    client::registerNotifyTokensForBundle(host, skipHandler, updateHandler, &scratch, &scratch);
  });
}

}  // extern "C"
