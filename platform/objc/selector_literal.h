// Selectors named in code: "fetchOndeck"_sel registers once, then costs a load.
#pragma once

#include <atomic>
#include <cstddef>

#include "objc/objc.h"

namespace objc {

template <size_t N>
struct SelectorName {
  char s[N];
  constexpr SelectorName(const char (&str)[N]) {
    for (size_t i = 0; i < N; ++i) s[i] = str[i];
  }
};

// The selector once registered; a constant-initialised slot, so that a use
// costs one load and a test (no guard of a function-local static).
template <SelectorName Name>
inline constinit std::atomic<SEL> gSelector{nullptr};

template <SelectorName Name>
[[gnu::noinline]] SEL registerSelector() {
  // Registering is idempotent: threads that race here store the same value.
  SEL sel = sel_registerName(Name.s);
  gSelector<Name>.store(sel, std::memory_order_release);
  return sel;
}

template <SelectorName Name>
SEL selector() {
  SEL sel = gSelector<Name>.load(std::memory_order_acquire);
  if (sel) [[likely]]
    return sel;
  return registerSelector<Name>();
}

}  // namespace objc

template <objc::SelectorName Name>
SEL operator""_sel() {
  return objc::selector<Name>();
}
