// The implementations of ODCenter's and ODIPCMethod's methods, shared by the
// sources that define them and the one that registers the classes.
#pragma once

#include "ipc/ODCenter.h"

namespace ipc::detail {

// ODCenter: names, life and misuse (center.cpp).
Ref<> centerNamed(Class self, SEL cmd, id name);
Ref<> initWithName(ODCenter* self, SEL cmd, id name);
Ref<> centerName(ODCenter* self, SEL cmd);
Ref<> messageNameForSelector(ODCenter* self, SEL cmd, SEL selector);
Ref<> messageReplyNameForSelector(ODCenter* self, SEL cmd, SEL selector, id uuid);
void throwException(ODCenter* self, SEL cmd, id message, SEL method);
void dealloc(ODCenter* self, SEL cmd);
void setCallTimeoutSeconds(Class self, SEL cmd, double seconds);
double callTimeoutSeconds(Class self, SEL cmd);

// ODCenter: the caller side (center_calls.cpp).
void callExternalVoidMethod(ODCenter* self, SEL cmd, SEL selector, id args);
void callExternalMethodCompletion(ODCenter* self, SEL cmd, SEL selector, id args,
                                  Block* completion);
Ref<> callExternalMethod(ODCenter* self, SEL cmd, SEL selector, id args);
// A method was registered in this process: synchronous calls wait for their
// reply again, even after one went unanswered.
void receiverMaySeeCalls();
// +[ODCenter expectReceiver]: the same as ipc::expectReceiver().
void expectReceiverMessage(Class self, SEL cmd);

// ODCenter: the callee side (center_dispatch.cpp).
void addTargetAction(ODCenter* self, SEL cmd, id target, SEL action);
void messageReceived(ODCenter* self, SEL cmd, id notification);

// ODIPCMethod (method.cpp).
Ref<> initWithTargetSelector(ODIPCMethod* self, SEL cmd, id target, SEL selector);
Ref<> methodTarget(ODIPCMethod* self, SEL cmd);
SEL methodSelector(ODIPCMethod* self, SEL cmd);

// Raises ODIPCException through -_throwException:fromMethod:.
[[noreturn]] void fail(ODCenter* self, id message, SEL method);

}  // namespace ipc::detail
