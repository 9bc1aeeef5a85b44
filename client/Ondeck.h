// The client bridge: what every adapter, and any other module loaded into the
// app, calls to start, to hear the receiver's control notifications and to
// send the upcoming track. Exported under these exact, unmangled names.
//
//   if (!shouldInitClient("com.spotify.client"_ns)) return;   // not this app, or switched off
//   registerNotify(skipHandler, updateHandler);                  // blocks taking the notify token
//   Ref<NSMutableDictionary> track = NSMutableDictionary::make();
//   msgSend<void>(track, "setObject:forKeyedSubscript:"_sel, title, kTitle);
//   sendNextTrackMetadata(track);                                // or nil: no upcoming track
//
// Names and messages:
// - the program identifier "se.quillstone.ondeck" names the IPC center of
//   every message, begins every control notification name, and names the
//   preference file $PLATFORM_ROOT/var/mobile/Library/Preferences/se.quillstone.ondeck.plist
//   (a dictionary from bundle identifier to boolean; missing means enabled);
// - a next-track message {kApp: bundle identifier, kMetadata: track} goes to
//   handleIncomingNextTrackMessage:, without kMetadata when there is no
//   upcoming track; a register message {kApp: bundle identifier} goes to
//   handleIncomingRegisterMessage:;
// - the control notifications are named "se.quillstone.ondeck/skipNext/<bundle>"
//   and "se.quillstone.ondeck/manualUpdate/<bundle>".
//
// Threading: sends may be made from any thread; each blocks until the
// receiver answers, or gives up after the IPC center's bound (ipc/ODCenter.h).
// Handlers registered through the notify functions run on the main queue.
// Nothing here raises or reports, whatever it is given: a missing receiver,
// file or value makes these functions send or register less.
//
// What the bus cannot carry is sent in a form it can (client/wire_form.h):
// a NUL byte or ill-formed UTF-8 in a title, subtitle or any other string
// arrives as U+FFFD; a value that is no property list is left out of the
// message; a message too large for the bus is not sent, and the send
// returns as unanswered.
//
// The constants are set when the product loads, before any adapter runs.
#pragma once

#include "dispatch/dispatch.h"
#include "foundation/NSString.h"
#include "notify/cf_notification_center.h"
#include "notify/notify.h"
#include "objc/runtime.h"

// The constructor priority at which the constants and the IPC classes are
// set up; code that uses them at load runs later.
#define ONDECK_LOAD_CLIENT 120

extern "C" {

// Notification names of the receiver's side; only exported.
extern NSString* const kShowOndeck;    // "se.quillstone.ondeck/showOndeck"
extern NSString* const kHideOndeck;    // "se.quillstone.ondeck/hideOndeck"
extern NSString* const kUpdateLabels;  // "se.quillstone.ondeck/updateLabels"
// Keys of the messages.
extern NSString* const kApp;       // "app": the host bundle identifier
extern NSString* const kMetadata;  // "metadata": the track metadata dictionary
// Keys of the track metadata dictionary.
extern NSString* const kTitle;     // "title": string
extern NSString* const kSubtitle;  // "subtitle": string
extern NSString* const kSkipable;  // "skipable": boolean number
extern NSString* const kArtwork;   // "artwork": PNG data
// Middle components of the control notification names.
extern NSString* const kSkipNext;      // "skipNext"
extern NSString* const kManualUpdate;  // "manualUpdate"

// Sends the upcoming track (a track metadata dictionary), or nil for none, to
// the receiver; returns once it answered or the wait's bound passed.
void sendNextTrackMetadata(id metadata);

// YES when bundleIdentifier is exactly the running app's and the preference
// file does not switch the app off.
BOOL shouldInitClient(NSString* bundleIdentifier);

// Observes the running app's skip and update notifications through the
// Darwin notification center; a null callback registers nothing. For good.
void registerCallbacks(CFNotificationCallback skipCallback, CFNotificationCallback updateCallback);

// The same through notify_register_dispatch on the main queue; a nil handler
// registers nothing. For good: the tokens are dropped.
void registerNotify(notify_handler_t skipHandler, notify_handler_t updateHandler);

// The same, writing each registration's token through its pointer (the
// pointer of a nil handler is not touched), so the caller can cancel it.
void registerNotifyTokens(notify_handler_t skipHandler, notify_handler_t updateHandler,
                          int* skipToken, int* updateToken);

// If the gate passes: sends the register message, waits for the answer, then
// registers the callbacks (initClient) or the handlers (initClientNotify), and
// returns YES. Otherwise returns NO having done nothing.
BOOL initClient(NSString* bundleIdentifier, CFNotificationCallback skipCallback,
                CFNotificationCallback updateCallback);
BOOL initClientNotify(NSString* bundleIdentifier, notify_handler_t skipHandler,
                      notify_handler_t updateHandler);

}  // extern "C"
