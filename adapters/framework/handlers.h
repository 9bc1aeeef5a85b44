// The two control-notification handlers (skip, update) of an adapter,
// registered with the client bridge; they run on the main queue.
//
//   registerHandlers<skipHandler, updateHandler>();       // capture nothing: void f()
//   registerHandlersHolding<skipFor, updateFor>(player);  // hold the instance: void f(id)
//   NotifyTokens t = registerHandlersWithTokens<skipFor, updateFor>(controller);
//                                                         // refer to it weakly; tokens kept
//
// nullptr in place of a handler registers none. A handler that holds its
// instance keeps it alive for as long as the registration lasts (for good);
// one that refers to it weakly does nothing once the instance is gone, and
// its registration is cancelled with the tokens (cancelHandlers).
//
// An adapter names its pair in its table rather than calling these itself
// (Host::handlers, HookSite::handlersHolding and handlersWithTokens in
// host.h), so that the report and the registry know whether it takes skips.
#pragma once

#include <optional>
#include <type_traits>

#include "client/Ondeck.h"
#include "notify/notify.h"
#include "objc/block.h"

namespace adapters {

namespace detail {
template <auto Handler>
Ref<Block> handlerBlock() {
  if constexpr (std::is_null_pointer_v<decltype(Handler)>) {
    return nullptr;
  } else {
    // A handler block captures nothing: it reaches its home object afresh.
    return makeBlock<void(int)>([](int) { Handler(); });
  }
}
template <auto Handler>
Ref<Block> holdingBlock(id instance) {
  if constexpr (std::is_null_pointer_v<decltype(Handler)>) {
    return nullptr;
  } else {
    return makeBlock<void(int)>([held = Ref<>(instance)](int) { Handler(held.get()); });
  }
}
template <auto Handler>
Ref<Block> weakBlock(id instance) {
  if constexpr (std::is_null_pointer_v<decltype(Handler)>) {
    return nullptr;
  } else {
    return makeBlock<void(int)>([weak = Weak<>(instance)](int) {
      if (Ref<> alive = weak.lock()) Handler(alive.get());
    });
  }
}
}  // namespace detail

// Registers capture-less handlers, plain functions `void f()`.
template <auto Skip, auto Update>
void registerHandlers() {
  Ref<Block> skip = detail::handlerBlock<Skip>();
  Ref<Block> update = detail::handlerBlock<Update>();
  registerNotify(skip.get(), update.get());
}

// Registers handlers `void f(id instance)` that hold `instance` strongly.
// A nil instance gives handlers that do nothing (a message to nil).
template <auto Skip, auto Update>
void registerHandlersHolding(id instance) {
  Ref<Block> skip = detail::holdingBlock<Skip>(instance);
  Ref<Block> update = detail::holdingBlock<Update>(instance);
  registerNotify(skip.get(), update.get());
}

// The notify tokens of a pair of registrations; a handler not registered has none.
struct NotifyTokens {
  std::optional<int> skip;
  std::optional<int> update;
};

// Registers handlers `void f(id instance)` that refer to `instance` without
// keeping it alive, and gives their tokens, so that they can be cancelled
// when the instance goes.
template <auto Skip, auto Update>
NotifyTokens registerHandlersWithTokens(id instance) {
  Ref<Block> skip = detail::weakBlock<Skip>(instance);
  Ref<Block> update = detail::weakBlock<Update>(instance);
  int skipToken = 0, updateToken = 0;
  registerNotifyTokens(skip.get(), update.get(), &skipToken, &updateToken);
  NotifyTokens tokens;
  if (skip) tokens.skip = skipToken;
  if (update) tokens.update = updateToken;
  return tokens;
}

// Cancels the registrations of those tokens; a handler without a token has
// nothing to cancel. Once it returns, neither handler runs again.
inline void cancelHandlers(const NotifyTokens& tokens) {
  if (tokens.skip) notify_cancel(*tokens.skip);
  if (tokens.update) notify_cancel(*tokens.update);
}

}  // namespace adapters
