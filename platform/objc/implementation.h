// Implementations from C++ functions (or captureless lambdas): imp<F>()
// turns R(id self, SEL _cmd, ...) into an IMP of the canonical calling type,
// and impEncoding<F>() gives the type encoding of its signature.
//
//   class_addMethod(cls, "count"_sel, imp<countImp>(), impEncoding<countImp>().c_str());
#pragma once

#include <string>
#include <type_traits>

#include "objc/calling_types.h"
#include "objc/type_encoding.h"

namespace objc {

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
