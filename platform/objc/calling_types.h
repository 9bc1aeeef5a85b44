// Canonical calling types: what an implementation is actually called with.
// Object pointers of any class pass as id, blocks as Block*, a Ref passes
// its pointer borrowed, and object results come back owned (Ref<>).
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "objc/block_object.h"
#include "objc/objc.h"

namespace objc {

template <class T>
inline constexpr bool kIsObjectPtr = false;
template <class T>
inline constexpr bool kIsObjectPtr<T*> =
    std::is_base_of_v<objc_object, T> && !std::is_base_of_v<objc_class, T> &&
    !std::is_base_of_v<Block, T>;
template <class T>
inline constexpr bool kIsRef = false;
template <class T>
inline constexpr bool kIsRef<Ref<T>> = true;

template <class T>
struct CanonOf {
  using type = T;
};
template <class T>
requires kIsObjectPtr<T*>
struct CanonOf<T*> {
  using type = id;
};
template <class T>
requires std::is_base_of_v<Block, T>
struct CanonOf<T*> {
  using type = Block*;
};
template <class T>
struct CanonOf<Ref<T>> {
  using type = std::conditional_t<std::is_base_of_v<Block, T>, Ref<Block>, Ref<>>;
};
template <>
struct CanonOf<std::nullptr_t> {
  using type = id;
};
// C strings ("*") are passed as const char*, whatever the caller's constness.
template <>
struct CanonOf<char*> {
  using type = const char*;
};
template <class T>
using Canon = typename CanonOf<std::remove_cvref_t<T>>::type;

// An argument as passed: a Ref passes its pointer, borrowed.
template <class T>
struct ArgOf {
  using type = Canon<T>;
};
template <class T>
struct ArgOf<Ref<T>> {
  using type = Canon<T*>;
};
// Arrays (a string literal, a buffer) pass as pointers, as in C.
template <class T>
using Arg = typename ArgOf<std::decay_t<T>>::type;

template <class T>
Arg<T> toArg(T&& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (kIsRef<D>) {
    return static_cast<Arg<T>>(v.get());
  } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
    return nullptr;
  } else {
    return static_cast<Arg<T>>(v);
  }
}

template <class T>
id toId(const T& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (kIsRef<D>) {
    return reinterpret_cast<id>(v.get());
  } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
    return nullptr;
  } else {
    static_assert(std::is_pointer_v<D>, "a receiver is an object pointer or a Ref");
    return reinterpret_cast<id>(v);
  }
}

template <class R, class C>
R fromCanon(C&& c) {
  if constexpr (kIsRef<R>) {
    return ref_cast<typename std::remove_cvref_t<decltype(*std::declval<R>().get())>>(std::move(c));
  } else {
    return static_cast<R>(c);
  }
}

template <class R>
constexpr void checkResultType() {
  using D = std::remove_cvref_t<R>;
  static_assert(!kIsObjectPtr<D> && !std::is_same_v<D, Block*>,
                "object results are owned: send with R = Ref<T>");
}

}  // namespace objc
