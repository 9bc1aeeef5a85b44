// The IPC center: a named remote-call channel between processes, carried by
// distributed notifications. ODCenter and ODIPCMethod are runtime classes;
// code reaches them by name and messages them by selector.
//
//   // Caller side: the synchronous call returns the callee's return value.
//   Ref<> center = msgSend<Ref<>>(objc_getClass("ODCenter"), "centerNamed:"_sel, name);
//   Ref<> answer = msgSend<Ref<>>(center, "callExternalMethod:withArguments:"_sel,
//                                 "handleIncomingRegisterMessage:"_sel, message);
//
//   // Callee side: every call of that selector on a center of that name, in
//   // any process, runs [receiver handleIncomingNextTrackMessage:args] here.
//   msgSend<void>(center, "addTarget:action:"_sel, receiver,
//                 "handleIncomingNextTrackMessage:"_sel);
//
// Wire format (every process speaks it): a call is posted on the default
// distributed notification center under "ODCenter-<center name>-<selector>"
// with object nil and the user info {"args": arguments, "replyUUID": uuid};
// "args" is left out for nil arguments and "replyUUID" for one-way calls. A
// reply is posted under "ODCenter-<center name>-<selector>-reply-<uuid>" with
// {"returnValue": value}, or the empty dictionary when the action returned
// nothing or nil. Values are property lists.
//
// Messages of ODCenter: +centerNamed:, -initWithName:, -addTarget:action:,
// -callExternalVoidMethod:withArguments:, -callExternalMethod:withArguments:,
// -callExternalMethod:withArguments:completion:, -_messageNameForSelector:,
// -_messageReplyNameForSelector:uuid:, -_messageReceived:,
// -_throwException:fromMethod:, -dealloc, -centerName; and, class-level, the
// bound on synchronous calls, +setCallTimeout: / +callTimeout (seconds), and
// +expectReceiver (see ipc::expectReceiver).
// Messages of ODIPCMethod: -initWithTarget:selector:, -target, -selector.
//
// Misuse (an empty center name; a missing action or target; a selector
// registered twice) raises an NSException named "ODIPCException" whose reason
// reads "-[<class> <method>] - <message>". The center never catches one: an
// action that raises leaves _messageReceived: and no reply is posted.
//
// Threading: a call may be made from any thread. A completion runs on a
// private operation queue made for that call; the reply of a synchronous
// call wakes its caller from the transport's delivery thread. Either way a
// synchronous call made on the main thread completes without it. Actions run
// on the thread that delivers the call. Registering on a center while it
// dispatches calls is not supported.
//
// Ownership: a center owns its name, its registrations (and through them
// their targets) and its notification center. A pending reply observer owns
// the call's completion and refers to the notification center weakly, so it
// outlives the center that made the call.
#pragma once

#include <chrono>

#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "objc/runtime.h"

// One center: the instance variables of the class ODCenter.
struct ODCenter : objc_object {
  Ref<> _notificationCenter;          // the default NSDistributedNotificationCenter
  Ref<NSMutableDictionary> _methods;  // message name -> ODIPCMethod
  Ref<NSString> _centerName;          // the name every message of this center carries

  // The class, registered on first use.
  static Class cls();
};

// One registration: the instance variables of the class ODIPCMethod.
struct ODIPCMethod : objc_object {
  Ref<> _target;            // the object that runs the action (owned)
  SEL _selector = nullptr;  // the action

  // How the action is called, worked out once, at registration, from its
  // method signature: the (id)->void and (id)->id actions are sent directly,
  // others go through an NSInvocation and its checks.
  enum class Shape { General, ObjectToVoid, ObjectToObject };
  Ref<> signature;          // the action's NSMethodSignature; nil when the target lacks it
  Method method = nullptr;  // the method the shape was read from
  Shape shape = Shape::General;

  static Class cls();
};

namespace ipc {

// The bound on a synchronous call's wait for its reply, unless changed.
//
// A reply from a receiver on the same machine comes back in well under a
// millisecond, and in tens of milliseconds on a machine that is loaded or
// running under sanitizers. Callers discard the reply: they only need the
// message posted and, when a receiver answers, the call to return after the
// answer. Waiting longer than needed only freezes the calling thread (often
// the app's main thread) on every send while no receiver runs, so the bound
// is half a second: far above any real answer, short enough that an app
// without a receiver stays usable.
inline constexpr std::chrono::milliseconds kDefaultCallTimeout{500};

// The bound used by every synchronous call from now on; zero or less means
// no bound (wait for ever). The same as +[ODCenter setCallTimeout:].
//
// A synchronous call waits only once a receiver has been seen: a reply to
// any call of this process (also one whose caller did not wait for it), or
// a method registered on a center here. Until then, and again after a call
// has gone unanswered, calls post and return nil at once, without waiting.
// A process starts out having seen none. (With no receiver running, an app
// that sends on its main thread would otherwise freeze for the bound at its
// first send, or at every send.)
void setCallTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds callTimeout();
// A bound given in seconds, rounded up to whole milliseconds; zero or less
// (or not a number) gives zero, no bound.
std::chrono::milliseconds callTimeoutFromSeconds(double seconds);

// Whether the last synchronous call made on this thread got no answer: it
// gave up waiting, returned without waiting (see above), or its post raised.
// (Calls whose callers discard the answer, such as the client's sends, tell
// their callers nothing; tools and tests ask here.)
bool lastCallTimedOut();

// Whether synchronous calls wait for their reply now (see above).
bool receiverSeen();
// Synchronous calls wait for their reply from now on, as when a receiver has
// been seen, until one goes unanswered: for a caller that expects a receiver
// to run and wants its first call answered (a tool that reports the answer).
// The same as +[ODCenter expectReceiver], which reaches the center's own
// copy of this code from any module of the process.
void expectReceiver();

// Registers ODCenter and ODIPCMethod; later calls do nothing.
void registerClasses();

// The exception name of misuse.
inline constexpr const char* kExceptionName = "ODIPCException";

}  // namespace ipc
