// Darwin notifications: stateless events by name, shared by every process
// on the bus (one namespace of names, also used by the CF Darwin notify
// center in cf_notification_center.h).
//
//   int token;
//   notify_register_dispatch("se.example.changed", &token, dispatch_get_main_queue(),
//                            makeBlock<void(int)>([](int t) { ... }).get());
//   notify_post("se.example.changed");
//   notify_cancel(token);
//
// Threading: any function may be called from any thread. A handler runs on
// the queue it was registered with and is handed its registration's token.
// One registration's handler never runs twice at once: the next delivery
// waits until the previous call has returned. Delivery is asynchronous,
// even to the posting process, and is best effort, as on the device.
//
// Tokens are unique in the process: they start at 1, only increase and are
// never reused. A registration retains its queue and handler until it is
// cancelled; once notify_cancel() returns, the handler does not run again.
#pragma once

#include <cstdint>
#include <functional>

#include "dispatch/dispatch.h"
#include "objc/block.h"

constexpr uint32_t NOTIFY_STATUS_OK = 0;
constexpr uint32_t NOTIFY_STATUS_INVALID_NAME = 1;
constexpr uint32_t NOTIFY_STATUS_INVALID_TOKEN = 2;
constexpr uint32_t NOTIFY_STATUS_INVALID_PORT = 3;
constexpr uint32_t NOTIFY_STATUS_INVALID_FILE = 4;
constexpr uint32_t NOTIFY_STATUS_INVALID_SIGNAL = 5;
constexpr uint32_t NOTIFY_STATUS_INVALID_REQUEST = 6;
constexpr uint32_t NOTIFY_STATUS_NOT_AUTHORIZED = 7;
constexpr uint32_t NOTIFY_STATUS_OPT_DISABLE = 8;
constexpr uint32_t NOTIFY_STATUS_SERVER_NOT_FOUND = 9;
constexpr uint32_t NOTIFY_STATUS_NULL_INPUT = 10;
constexpr uint32_t NOTIFY_STATUS_FAILED = 1000000;

// Never handed out as a token.
constexpr int NOTIFY_TOKEN_INVALID = -1;

// A block taking the registration's token and returning nothing ("v@?i").
using notify_handler_t = Block*;

// Posts the notification to every registration of that name, in every
// process. NOTIFY_STATUS_INVALID_NAME for a null name or one that is not
// UTF-8 text.
uint32_t notify_post(const char* name);

// Registers handler to run on queue for each notification of name, and
// writes the new registration's token through out_token. Notifications that
// arrive while a delivery of the registration is still waiting to run are
// coalesced into that one delivery; the handler runs after the latest post. Statuses:
// NOTIFY_STATUS_INVALID_NAME as for notify_post; NOTIFY_STATUS_INVALID_REQUEST
// for a null token pointer, queue or handler (nothing is written then).
uint32_t notify_register_dispatch(const char* name, int* out_token, dispatch_queue_s* queue,
                                  notify_handler_t handler);
// The same with a C++ callable, for the platform's own use.
uint32_t notify_register_dispatch(const char* name, int* out_token, dispatch_queue_s* queue,
                                  std::function<void(int)> handler);

// Ends that registration only. NOTIFY_STATUS_INVALID_TOKEN for a token that
// was never handed out or is already cancelled. May be called from inside
// the registration's own handler.
uint32_t notify_cancel(int token);

// Whether token names a registration that has not been cancelled.
bool notify_is_valid_token(int token);
