// Message sending, selectors named in code, type encodings and method
// implementations made from C++ functions.
//
//   int n = msgSend<int>(obj, "count"_sel);
//   Ref<NSString> s = msgSend<Ref<NSString>>(obj, "title"_sel);
//   msgSend<void>(queue, "setCurrentIndex:userAction:report:"_sel, 3LL, YES, NO);
//
// A message to nil returns a zero value. An unrecognised selector raises
// NSInvalidArgumentException naming the class and the selector. Debug builds
// check the C++ types of every call against the method's type encoding and
// abort with both when they differ, before the call can corrupt memory.
//
// Object arguments are borrowed (id, T*, or a Ref passed through); object
// results are owned, so a send that returns an object is written with
// R = Ref<T>. Implementations are plain functions R(id self, SEL _cmd, ...):
// imp<F>() turns one into an IMP of the canonical calling type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include "objc/objc.h"

// CoreGraphics' size, passed by value (encoding "{CGSize=dd}").
using CGFloat = double;
struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};
inline CGSize CGSizeMake(CGFloat w, CGFloat h) {
  return CGSize{w, h};
}

// A block object: a C++ callable with its own type encoding (see block.h).
struct Block : objc_object {
  std::string types;                       // e.g. "v@?@": return, the block, arguments
  void* callable = nullptr;                // the type-erased std::function, owned
  const std::type_info* fnType = nullptr;  // that std::function's exact type
  void (*destroy)(void*) = nullptr;
};

namespace objc {

// ---------------------------------------------------------------------------
// Selectors named in code: "fetchOndeck"_sel registers once, then costs a load.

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

namespace objc {

// ---------------------------------------------------------------------------
// Canonical calling types: what an IMP is actually called with.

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

// ---------------------------------------------------------------------------
// Type encodings of C++ types. One table, tested row by row.

template <class T>
struct StructEncoding;  // specialise with `static constexpr const char* value`
template <>
struct StructEncoding<CGSize> {
  static constexpr const char* value = "{CGSize=dd}";
};

template <class T>
std::string typeEncoding() {
  using D = std::remove_cv_t<T>;
  if constexpr (std::is_void_v<D>)
    return "v";
  else if constexpr (std::is_same_v<D, bool>)
    return "B";
  else if constexpr (std::is_same_v<D, char> || std::is_same_v<D, signed char>)
    return "c";
  else if constexpr (std::is_same_v<D, unsigned char>)
    return "C";
  else if constexpr (std::is_same_v<D, short>)
    return "s";
  else if constexpr (std::is_same_v<D, unsigned short>)
    return "S";
  else if constexpr (std::is_same_v<D, int>)
    return "i";
  else if constexpr (std::is_same_v<D, unsigned>)
    return "I";
  // long is 64-bit here, as on 64-bit devices, where NSInteger encodes as "q".
  else if constexpr (std::is_same_v<D, long> || std::is_same_v<D, long long>)
    return "q";
  else if constexpr (std::is_same_v<D, unsigned long> || std::is_same_v<D, unsigned long long>)
    return "Q";
  else if constexpr (std::is_same_v<D, float>)
    return "f";
  else if constexpr (std::is_same_v<D, double>)
    return "d";
  else if constexpr (std::is_same_v<D, SEL>)
    return ":";
  else if constexpr (std::is_same_v<D, Class>)
    return "#";
  else if constexpr (std::is_same_v<D, id> || std::is_same_v<D, Ref<>>)
    return "@";
  else if constexpr (std::is_same_v<D, Block*> || std::is_same_v<D, Ref<Block>>)
    return "@?";
  else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
    return "*";
  else if constexpr (std::is_pointer_v<D>) {
    using P = std::remove_pointer_t<D>;
    if constexpr (std::is_void_v<std::remove_cv_t<P>>)
      return "^v";
    else if constexpr (std::is_function_v<P>)
      return "^?";
    else
      return "^" + typeEncoding<P>();
  } else if constexpr (requires { StructEncoding<D>::value; }) {
    return StructEncoding<D>::value;
  } else {
    static_assert(sizeof(D) == 0, "this C++ type has no type encoding");
    return "";
  }
}

// "R@:A..." for a method returning R and taking A..., in canonical types.
template <class R, class... A>
const std::string& methodEncoding() {
  static const std::string s = typeEncoding<R>() + "@:" + (std::string() + ... + typeEncoding<A>());
  return s;
}

// Compares a method's declared encoding with a call's, ignoring frame offsets
// and qualifiers; "l"/"L" read as the 64-bit "q"/"Q"; an object argument may
// be passed where a block is expected.
bool encodingsMatch(const char* declared, const std::string& called);
// An encoding without frame offsets and qualifiers, as methods keep it.
std::string plainEncoding(const char* types);

// ---------------------------------------------------------------------------
// Method lookup: a cache per class of what each selector sent to it found,
// an implementation or none (misses are cached like hits). The hit path
// takes no lock and no atomic read-modify-write: one load of the class's
// cache word, a probe, and the implementation stored in the entry.
//
// Entries are filled in place under a lock (the selector is written last),
// and a selector's entry is never reused for another. Adding a method, or
// changing an implementation, updates the entries of that selector in the
// caches of the class and its subclasses. A cache that fills up is replaced
// by one twice its size; the old one is freed once no thread can still be
// reading it: each thread marks its probe (CacheReader), and the replacing
// thread, after a process-wide memory barrier (membarrier), waits until
// each thread it sees inside a probe has left it; so the probe itself needs
// no fence.

// One slot of a cache. A method's implementation is never null, so a null
// one is the cached answer "no method". The method found for each entry is
// kept apart, after the entries (see cacheMethods), so that a probe steps
// through 16-byte entries and reads it only where sends check their types.
struct CacheEntry {
  std::atomic<SEL> sel{nullptr};  // null marks an empty slot; written last, once
  std::atomic<IMP> imp{nullptr};  // the implementation found; null with no method
};

// A class's cache word: the address of its entries in the high bits (user
// space addresses fit in 47) and, in the low 17, the probe mask as a byte
// offset, (capacity - 1) * sizeof(CacheEntry). Each takes one operation to
// read.
inline constexpr int kCacheMaskBits = 17;
inline constexpr uintptr_t kCacheMask = (uintptr_t{1} << kCacheMaskBits) - 1;
inline constexpr uintptr_t kCacheAddressLimit = uintptr_t{1} << (64 - kCacheMaskBits);
// The largest capacity whose byte mask fits.
inline constexpr size_t kCacheMaxCapacity = (kCacheMask + 1) / sizeof(CacheEntry);
inline uintptr_t cacheWord(uintptr_t entries, uintptr_t byteMask) {
  return entries << kCacheMaskBits | byteMask;
}
inline uintptr_t cacheEntries(uintptr_t word) {
  return word >> kCacheMaskBits;
}
inline uintptr_t cacheByteMask(uintptr_t word) {
  return word & kCacheMask;
}

// Where a selector's probe starts, as a byte offset before the mask takes
// it: selectors sit at regular distances in memory, so their addresses are
// mixed (the high half of a product with the golden ratio), and the result
// is scaled to whole entries (the mask clears the bits below one entry).
inline uintptr_t cacheOffset(SEL sel) {
  return (reinterpret_cast<uintptr_t>(sel) * 0x9E3779B97F4A7C15ull) >> 28;
}
static_assert(sizeof(CacheEntry) == 16, "cacheOffset scales by 16 bytes");

// The methods of a cache's entries, in the same order, just after them.
inline const std::atomic<Method>* cacheMethods(uintptr_t entries, uintptr_t byteMask) {
  return reinterpret_cast<const std::atomic<Method>*>(entries + byteMask + sizeof(CacheEntry));
}

// Debug builds check the C++ types of every send against the method's.
#ifdef NDEBUG
inline constexpr bool kCheckSendTypes = false;
#else
inline constexpr bool kCheckSendTypes = true;
#endif

// A thread's mark of its probe: set while it probes a cache.
struct CacheReader {
  std::atomic<bool> inside{false};
  bool registered = false;  // known to the threads that free caches
  bool ended = false;       // the thread is ending: it probes under the fill lock
};
extern constinit thread_local CacheReader tCacheReader __attribute__((tls_model("initial-exec")));

struct Lookup {
  IMP imp = nullptr;        // null: the class has no method for the selector
  Method method = nullptr;  // the method; from a cache probe only where sends check types
};
Lookup lookupSlow(Class cls, SEL sel);
// The lookup of a thread that has not probed before (it registers) or is ending.
Lookup lookupUnregistered(Class cls, SEL sel);
[[noreturn]] void unrecognizedSelector(id self, SEL sel);
[[noreturn]] void typeMismatch(id self, SEL sel, const char* declared, const std::string& called);

inline const CacheEntry* cacheEntryAt(uintptr_t entries, uintptr_t at) {
  return reinterpret_cast<const CacheEntry*>(entries + at);
}

// Goes on from the slot at `at`, which holds another selector, to the
// one holding sel (true, `at` moved there) or to an empty one (false).
inline bool probeOn(uintptr_t entries, uintptr_t mask, uintptr_t& at, SEL sel) {
  for (;;) {
    at = (at + sizeof(CacheEntry)) & mask;
    SEL s = cacheEntryAt(entries, at)->sel.load(std::memory_order_acquire);
    if (s == sel) return true;
    if (s == nullptr) return false;
  }
}

// A null selector meets an empty slot first (an empty slot holds null), which
// reads as "no method": a cache is at most half full, so there always is one.
inline Lookup lookup(Class cls, SEL sel) {
  CacheReader& reader = tCacheReader;
  if (!reader.registered) [[unlikely]]
    return lookupUnregistered(cls, sel);
  // Two plain stores mark the probe; the thread that frees a cache orders
  // them with its process-wide memory barrier.
  reader.inside.store(true, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  uintptr_t word = cls->cache.load(std::memory_order_acquire);
  uintptr_t entries = cacheEntries(word);
  uintptr_t mask = cacheByteMask(word);
  uintptr_t at = cacheOffset(sel) & mask;
  // Most selectors sit in their first slot; the rest follow in the next ones.
  SEL first = cacheEntryAt(entries, at)->sel.load(std::memory_order_acquire);
  bool hit = true;
  if (first != sel) [[unlikely]]
    hit = first != nullptr && probeOn(entries, mask, at, sel);
  Lookup found;
  if (hit) [[likely]] {
    // The method is stored before the implementation it goes with.
    found.imp = cacheEntryAt(entries, at)->imp.load(std::memory_order_acquire);
    if constexpr (kCheckSendTypes) {
      found.method =
          cacheMethods(entries, mask)[at / sizeof(CacheEntry)].load(std::memory_order_relaxed);
    }
  }
  reader.inside.store(false, std::memory_order_release);
  if (hit) [[likely]]
    return found;
  return lookupSlow(cls, sel);
}

}  // namespace objc

// Whether instances of cls answer sel: one cache probe, hit or miss alike.
inline BOOL class_respondsToSelector(Class cls, SEL sel) {
  return cls && objc::lookup(cls, sel).imp != nullptr;
}

namespace objc {

inline IMP methodImp(Method m) {
  return m->imp.load(std::memory_order_acquire);
}
inline const char* methodTypes(Method m) {
  return m->types.c_str();
}

template <class R>
using CanonResult = Canon<R>;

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

// Calls an implementation directly with the canonical types of its arguments.
template <class R, class... A>
R callImp(IMP imp, id self, SEL sel, A&&... args) {
  checkResultType<R>();
  using Fn = Canon<R> (*)(id, SEL, Arg<A>...);
  if (!imp) return R();
  if constexpr (std::is_void_v<R>) {
    reinterpret_cast<Fn>(imp)(self, sel, toArg(std::forward<A>(args))...);
  } else {
    return fromCanon<R>(reinterpret_cast<Fn>(imp)(self, sel, toArg(std::forward<A>(args))...));
  }
}

template <class R, class... A>
R sendWith(const Lookup& found, id self, SEL sel, A&&... args) {
  if constexpr (kCheckSendTypes) {
    Method m = found.method;
    const std::string& called = methodEncoding<Canon<R>, Arg<A>...>();
    if (m->plainTypes != called && !encodingsMatch(methodTypes(m), called))
      typeMismatch(self, sel, methodTypes(m), called);
  }
  return callImp<R>(found.imp, self, sel, std::forward<A>(args)...);
}

}  // namespace objc

namespace objc {
// A send that may be respondsToSelector:: a BOOL result and one selector.
template <class R, class... A>
inline constexpr bool kMayAskRespondsToSelector = false;
template <class A>
inline constexpr bool kMayAskRespondsToSelector<BOOL, A> = std::is_same_v<Arg<A>, SEL>;
}  // namespace objc

// Sends a message. See the top of this file.
template <class R = void, class Self, class... A>
inline R msgSend(const Self& receiver, SEL sel, A&&... args) {
  objc::checkResultType<R>();
  id self = objc::toId(receiver);
  if (!self) return R();
  if constexpr (objc::kMayAskRespondsToSelector<R, A...>) {
    // NSObject's respondsToSelector: is one probe of the receiver's class,
    // made here without the send while the class has not replaced it.
    if (sel == "respondsToSelector:"_sel &&
        self->isa->rootRespondsToSelector.load(std::memory_order_relaxed)) [[likely]]
      return class_respondsToSelector(self->isa, objc::toArg(std::forward<A>(args))...);
  }
  objc::Lookup found = objc::lookup(self->isa, sel);
  if (!found.imp) objc::unrecognizedSelector(self, sel);
  return objc::sendWith<R>(found, self, sel, std::forward<A>(args)...);
}

// Sends a message starting the lookup at `cls` (the superclass of the caller's
// class), as [super ...] does.
template <class R = void, class Self, class... A>
inline R msgSendSuper(Class cls, const Self& receiver, SEL sel, A&&... args) {
  id self = objc::toId(receiver);
  if (!self || !cls) return R();
  objc::Lookup found = objc::lookup(cls, sel);
  if (!found.imp) objc::unrecognizedSelector(self, sel);
  return objc::sendWith<R>(found, self, sel, std::forward<A>(args)...);
}

namespace objc {

// ---------------------------------------------------------------------------
// Implementations from C++ functions (or captureless lambdas).

template <class... T>
struct TypeList {};

template <class F>
struct FnTraits;
template <class R, class S, class... A>
struct FnTraits<R (*)(S, SEL, A...)> {
  using Ret = R;
  using Self = S;
  using Args = TypeList<A...>;
};
template <class C, class R, class S, class... A>
struct FnTraits<R (C::*)(S, SEL, A...) const> : FnTraits<R (*)(S, SEL, A...)> {};
template <class F>
requires requires {
  &F::operator();
}
struct FnTraits<F> : FnTraits<decltype(&F::operator())> {};

template <auto F, class R, class S, class Args>
struct Thunk;
template <auto F, class R, class S, class... A>
struct Thunk<F, R, S, TypeList<A...>> {
  static Canon<R> call(id self, SEL cmd, Canon<A>... a) {
    if constexpr (std::is_void_v<R>) {
      F(reinterpret_cast<S>(self), cmd, static_cast<A>(a)...);
    } else {
      return Canon<R>(F(reinterpret_cast<S>(self), cmd, static_cast<A>(a)...));
    }
  }
  static const std::string& encoding() { return methodEncoding<Canon<R>, Canon<A>...>(); }
};

template <auto F>
using ThunkOf = Thunk<F, typename FnTraits<decltype(F)>::Ret, typename FnTraits<decltype(F)>::Self,
                      typename FnTraits<decltype(F)>::Args>;

// The IMP of F, called with canonical types (object arguments as id).
template <auto F>
IMP imp() {
  return reinterpret_cast<IMP>(&ThunkOf<F>::call);
}
// The type encoding of F's signature, e.g. "v@:@".
template <auto F>
const std::string& impEncoding() {
  return ThunkOf<F>::encoding();
}

}  // namespace objc

using objc::imp;
