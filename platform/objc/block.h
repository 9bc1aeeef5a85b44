// Blocks: runtime objects wrapping a C++ callable.
//
//   Ref<Block> done = makeBlock<void(id)>([weakHome](id image) { ... });
//   callBlock<void>(done, image);     // type-checked in debug builds
//   Ref<Block> kept = Block_copy(done);  // copying a block retains it
//
// A block's type encoding lists its return type, the block itself ("@?") and
// its arguments: a block taking one object and returning nothing is "v@?@".
// Calling a nil block does nothing and returns a zero value.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "objc/block_object.h"
#include "objc/calling_types.h"
#include "objc/type_encoding.h"

namespace objc {

Class blockClass();
[[noreturn]] void blockTypeMismatch(const Block* b, const std::string& called);

template <class R, class... A>
const std::string& blockEncoding() {
  static const std::string s =
      typeEncoding<Canon<R>>() + "@?" + (std::string() + ... + typeEncoding<Canon<A>>());
  return s;
}

template <class Sig>
struct BlockMaker;
template <class R, class... A>
struct BlockMaker<R(A...)> {
  using Fn = std::function<Canon<R>(Canon<A>...)>;
  template <class F>
  static Ref<Block> make(F&& f) {
    Ref<Block> b = ref_cast<Block>(class_createInstance(blockClass(), 0));
    b->types = blockEncoding<R, A...>();
    b->callable = new Fn([f = std::forward<F>(f)](Canon<A>... a) mutable -> Canon<R> {
      if constexpr (std::is_void_v<R>) {
        f(static_cast<A>(a)...);
      } else {
        return Canon<R>(f(static_cast<A>(a)...));
      }
    });
    b->fnType = &typeid(Fn);
    b->destroy = [](void* p) { delete static_cast<Fn*>(p); };
    return b;
  }
};

}  // namespace objc

// A new block of signature Sig (for example void(id)) calling f.
template <class Sig, class F>
Ref<Block> makeBlock(F&& f) {
  return objc::BlockMaker<Sig>::make(std::forward<F>(f));
}

// Copying a block retains it.
inline Ref<Block> Block_copy(Block* b) { return Ref<Block>(b); }

// Calls a block with arguments of its own types.
template <class R = void, class... A>
R callBlock(Block* b, A&&... args) {
  objc::checkResultType<R>();
  if (!b) return R();
  using Fn = std::function<objc::Canon<R>(objc::Arg<A>...)>;
#ifndef NDEBUG
  const std::string& called = objc::blockEncoding<objc::Canon<R>, objc::Arg<A>...>();
  if (*b->fnType != typeid(Fn)) objc::blockTypeMismatch(b, called);
#endif
  Fn& fn = *static_cast<Fn*>(b->callable);
  if constexpr (std::is_void_v<R>) {
    fn(objc::toArg(std::forward<A>(args))...);
  } else {
    return objc::fromCanon<R>(fn(objc::toArg(std::forward<A>(args))...));
  }
}
