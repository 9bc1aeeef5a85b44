// Sending to the receiver: next-track messages, and the register message of
// initClient and initClientNotify.
#include "client/client_internal.h"
#include "client/request_gate.h"
#include "client/wire_form.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"

namespace client {
namespace {

// The one center of the process's sends, made on first use and kept: a
// center holds no per-call state, so every thread may call through it.
id centerForProgram() {
  static id const center =
      msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, programIdentifier()).detach();
  return center;
}

// Calls `selector` with the message in the form the bus carries (see
// wire_form.h), on the program's center. A message the bus refuses all the
// same (one too large for it) is not sent, and counts as unanswered.
void call(SEL selector, id message) {
  withoutRaising([&] {
    Ref<> carried = wireForm(message);
    (void)msgSend<Ref<>>(centerForProgram(), "callExternalMethod:withArguments:"_sel, selector,
                         carried);
  });
}

}  // namespace

void sendRegisterMessage(NSString* host) {
  Ref<NSDictionary> message = NSDictionary::of({{kApp, host}});
  call("handleIncomingRegisterMessage:"_sel, message);
}

}  // namespace client

extern "C" {

void sendNextTrackMetadata(id metadata) {
  uint64_t send = client::RequestGate::sendStarts();
  client::withoutRaising([&] {
    Ref<NSMutableDictionary> message = NSMutableDictionary::make();
    msgSend<void>(message, "setObject:forKeyedSubscript:"_sel, client::hostBundleIdentifier(),
                  kApp);
    if (metadata) msgSend<void>(message, "setObject:forKeyedSubscript:"_sel, metadata, kMetadata);
    client::call("handleIncomingNextTrackMessage:"_sel, message);
  });
  // A skip or update request being handled is done once a send returns.
  client::RequestGate::sendReturned(send);
}

BOOL initClient(NSString* bundleIdentifier, CFNotificationCallback skipCallback,
                CFNotificationCallback updateCallback) {
  return client::withoutRaising([&] {
    Ref<NSString> host = client::hostBundleIdentifier();
    if (!client::isClientEnabled(bundleIdentifier, host)) return NO;
    client::sendRegisterMessage(host);
    client::registerCallbacksForBundle(host, skipCallback, updateCallback);
    return YES;
  });
}

BOOL initClientNotify(NSString* bundleIdentifier, notify_handler_t skipHandler,
                      notify_handler_t updateHandler) {
  return client::withoutRaising([&] {
    Ref<NSString> host = client::hostBundleIdentifier();
    if (!client::isClientEnabled(bundleIdentifier, host)) return NO;
    client::sendRegisterMessage(host);
    int scratch = 0;
    client::registerNotifyTokensForBundle(host, skipHandler, updateHandler, &scratch, &scratch);
    return YES;
  });
}

}  // extern "C"
