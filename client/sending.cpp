// Sending to the receiver: next-track messages, and the register message of
// initClient and initClientNotify.
#include "client/client_internal.h"
#include "foundation/Foundation.h"
#include "ipc/ODCenter.h"

namespace client {
namespace {

Ref<> centerForProgram() {
  return msgSend<Ref<>>(ODCenter::cls(), "centerNamed:"_sel, programIdentifier());
}

}  // namespace

void sendRegisterMessage(NSString* host) {
  Ref<> center = centerForProgram();
  Ref<NSDictionary> message = NSDictionary::of({{kApp, host}});
  (void)msgSend<Ref<>>(center, "callExternalMethod:withArguments:"_sel,
                       "handleIncomingRegisterMessage:"_sel, message);
}

}  // namespace client

extern "C" {

void sendNextTrackMetadata(id metadata) {
  Ref<NSMutableDictionary> message = NSMutableDictionary::make();
  msgSend<void>(message, "setObject:forKeyedSubscript:"_sel, client::hostBundleIdentifier(), kApp);
  if (metadata) msgSend<void>(message, "setObject:forKeyedSubscript:"_sel, metadata, kMetadata);
  Ref<> center = client::centerForProgram();
  (void)msgSend<Ref<>>(center, "callExternalMethod:withArguments:"_sel,
                       "handleIncomingNextTrackMessage:"_sel, message);
}

BOOL initClient(NSString* bundleIdentifier, CFNotificationCallback skipCallback,
                CFNotificationCallback updateCallback) {
  Ref<NSString> host = client::hostBundleIdentifier();
  if (!client::isClientEnabled(bundleIdentifier, host)) return NO;
  client::sendRegisterMessage(host);
  client::registerCallbacksForBundle(host, skipCallback, updateCallback);
  return YES;
}

BOOL initClientNotify(NSString* bundleIdentifier, notify_handler_t skipHandler,
                      notify_handler_t updateHandler) {
  Ref<NSString> host = client::hostBundleIdentifier();
  if (!client::isClientEnabled(bundleIdentifier, host)) return NO;
  client::sendRegisterMessage(host);
  int scratch = 0;
  client::registerNotifyTokensForBundle(host, skipHandler, updateHandler, &scratch, &scratch);
  return YES;
}

}  // extern "C"
