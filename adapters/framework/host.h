// The adapter's view of a host class: hooks on its methods, methods and
// properties added to it, all named as text and looked up when installed,
// and the handlers that reach an instance of it.
//
//   using PlayQueue = Host<"ANGPlayQueue">;
//   installSteps({
//       PlayQueue::handlers<skipHandler, updateHandler>(),   // nullptr for none
//       PlayQueue::hook<"setCurrentIndex:userAction:report:",
//                       Ref<>(long long, BOOL, BOOL)>::after<sendsFetchOndeck>(),
//       PlayQueue::method<"fetchOndeck", fetchOndeck>("v@:"),
//       PlayQueue::property<"lastSentTrack", "setLastSentTrack:">(),
//   });
//
//   // or, a pair per instance, registered by a hook once the app's init ran:
//   Player::hook<"init", Ref<>()>::handlersHolding<skipFor, updateFor>(),
//
// A hook is named by its class, selector and the C++ signature of the app's
// method (arguments after self and _cmd; object arguments as id, blocks as
// Block*, object results as Ref<>). Each hook owns one previous-implementation
// slot, written once by MSHookMessageEx, and calls the app's own
// implementation through it with exactly the arguments it received. A hook
// whose slot stayed empty (the class or method was absent at load, or the
// app's method has other argument or result types than the hook expects, so
// that hooking it would read its arguments wrongly) calls nothing and has no
// effect.
//
// Actions passed to the hook kinds are plain functions taking self and,
// optionally, the hooked method's arguments: `void f(id self)` or
// `void f(id self, A... args)`. The object arguments that an action takes
// are held (retained) until the hook returns, so the work done after the
// app's own implementation still sees them even when that implementation
// dropped the last other reference. An argument that the action declares as
// Unused is only passed on to the app's own implementation:
//
//   void fetchForNewState(id viewModel, Unused player, id state, Unused fromState);
//
// Threading: hooks run on whatever thread the app calls the method on.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "adapters/framework/action_name.h"
#include "adapters/framework/handlers.h"
#include "adapters/framework/step.h"
#include "objc/block.h"
#include "objc/class_builder.h"
#include "objc/message.h"

namespace adapters {

// Sends fetchOndeck to self: the action of most hooks.
inline void sendsFetchOndeck(id self) {
  msgSend<void>(self, "fetchOndeck"_sel);
}

// An argument of the hooked method that an action does not use.
struct Unused {
  template <class T>
  Unused(const T&) {}
};

namespace detail {

// How a hook holds an argument while it runs: objects retained, the rest as is.
template <class T>
struct HeldOf {
  using type = T;
};
template <>
struct HeldOf<id> {
  using type = Ref<>;
};
template <>
struct HeldOf<Block*> {
  using type = Ref<Block>;
};
template <class T>
using Held = typename HeldOf<objc::Canon<T>>::type;

// The arguments that a hook holds for action F: those F takes, except the
// ones it declares Unused (an action taking self alone holds none).
template <class F, class... A>
struct HeldFor {
  using type = std::tuple<>;
};
template <class R, class S, class... P, class... A>
requires(sizeof...(P) == sizeof...(A)) struct HeldFor<R (*)(S, P...), A...> {
  using type = std::tuple<
      std::conditional_t<std::is_same_v<std::remove_cvref_t<P>, Unused>, Unused, Held<A>>...>;
};
template <auto F, class... A>
using HeldArgs = typename HeldFor<decltype(F), A...>::type;

template <auto F, class... A>
HeldArgs<F, A...> hold(objc::Canon<A>... args) {
  if constexpr (std::tuple_size_v<HeldArgs<F, A...>> == 0) {
    return {};
  } else {
    return HeldArgs<F, A...>(args...);
  }
}

// Runs an action with self and the arguments, or with self alone.
template <auto F, class... T>
decltype(auto) run(id self, T&&... args) {
  if constexpr (std::is_invocable_v<decltype(F), id, T...>) {
    return F(self, std::forward<T>(args)...);
  } else {
    return F(self);
  }
}

// What a hook that registers handlers per instance runs on the instance.
template <auto Skip, auto Update>
void registerHolding(id instance) {
  registerHandlersHolding<Skip, Update>(instance);
}
template <auto Skip, auto Update, auto Keep>
void registerWithTokens(id instance) {
  Keep(instance, registerHandlersWithTokens<Skip, Update>(instance));
}

}  // namespace detail

template <objc::SelectorName ClassName, objc::SelectorName Sel, class Sig>
struct HookSite;

template <objc::SelectorName ClassName, objc::SelectorName Sel, class R, class... A>
struct HookSite<ClassName, Sel, R(A...)> {
  static_assert(!objc::kIsObjectPtr<R>, "object results are owned: write them as Ref<>");
  using Result = objc::Canon<R>;
  using Fn = Result (*)(id, SEL, objc::Canon<A>...);

  // The implementation that the hook replaced; null when nothing was hooked.
  static inline IMP previous = nullptr;

  // Calls the previous implementation, then Then(self[, args...]); returns
  // what the previous implementation returned.
  template <auto Then>
  static Step after() {
    return step(Step::Kind::kAfter, reinterpret_cast<IMP>(&afterImp<Then>), actionName<Then>());
  }

  // Calls the previous implementation, then Then(self) only when
  // Test(self[, args...]) says so; Test runs after the app's own work.
  template <auto Test, auto Then = sendsFetchOndeck>
  static Step conditional() {
    Step s = step(Step::Kind::kConditional, reinterpret_cast<IMP>(&conditionalImp<Test, Then>),
                  actionName<Then>());
    s.test = actionName<Test>();
    return s;
  }

  // Calls the previous initialiser, then Then(initialised[, args...]) on the
  // object it returned (when not nil); returns that object.
  template <auto Then>
  static Step initialiser() {
    static_assert(objc::kIsRef<R>, "an initialiser returns an object: write it as Ref<>");
    return step(Step::Kind::kInitialiser, reinterpret_cast<IMP>(&initialiserImp<Then>),
                actionName<Then>());
  }

  // Runs First(self, args&...) first, which may replace arguments (the hook
  // holds every object argument, replacements included), then calls the
  // previous implementation with them.
  template <auto First>
  static Step before() {
    return step(Step::Kind::kBefore, reinterpret_cast<IMP>(&beforeImp<First>), actionName<First>());
  }

  // Never calls the previous implementation: returns Value (or nothing).
  template <auto Value>
  static Step returns() {
    return step(Step::Kind::kReturns, reinterpret_cast<IMP>(&returnsImp<Value>),
                actionName<Value>());
  }
  static Step returnsAtOnce() {
    static_assert(std::is_void_v<R>, "a method with a result needs returns<Value>()");
    return step(Step::Kind::kReturns, reinterpret_cast<IMP>(&nothingImp), nullptr);
  }

  // Runs First(self) (for example cancels the instance's registrations),
  // then the previous dealloc.
  template <auto First>
  static Step deallocation() {
    static_assert(std::is_void_v<R> && sizeof...(A) == 0, "dealloc takes nothing");
    Step s = before<First>();
    s.kind = Step::Kind::kDeallocation;
    return s;
  }

  // The app's handlers per instance of the home object, registered by this
  // hook once the app's own method ran (an initialiser's on the object it
  // returned): Skip and Update are `void f(id instance)` (nullptr for none),
  // and the pair holds the instance for good.
  template <auto Skip, auto Update>
  static Step handlersHolding() {
    static const HandlerPair pair{actionName<Skip>(), actionName<Update>(),
                                  "per instance, holding it", nullptr};
    return perInstance<&detail::registerHolding<Skip, Update>>(&pair);
  }

  // The same, with a pair that refers to the instance weakly; Keep(instance,
  // tokens) keeps the tokens, with which the instance cancels the pair when
  // it goes (cancelHandlers).
  template <auto Skip, auto Update, auto Keep>
  static Step handlersWithTokens() {
    static const std::string registration =
        std::string("per instance, weakly, tokens kept by ") + actionName<Keep>();
    static const HandlerPair pair{actionName<Skip>(), actionName<Update>(), registration.c_str(),
                                  nullptr};
    return perInstance<&detail::registerWithTokens<Skip, Update, Keep>>(&pair);
  }

 private:
  static Step step(Step::Kind kind, IMP replacement, const char* action) {
    return Step{.kind = kind,
                .className = ClassName.s,
                .selector = Sel.s,
                .types = objc::methodEncoding<Result, objc::Canon<A>...>().c_str(),
                .imp = replacement,
                .previous = &previous,
                .action = action};
  }
  template <auto Register>
  static Step perInstance(const HandlerPair* pair) {
    Step s = [] {
      if constexpr (objc::kIsRef<R>) {
        return initialiser<Register>();
      } else {
        return after<Register>();
      }
    }();
    s.kind = Step::Kind::kHandlers;
    s.action = nullptr;
    s.handlers = pair;
    return s;
  }
  static Fn prev() { return reinterpret_cast<Fn>(previous); }

  template <auto Then>
  static Result afterImp(id self, SEL cmd, objc::Canon<A>... args) {
    Fn app = prev();
    if (!app) return Result();
    [[maybe_unused]] detail::HeldArgs<Then, A...> held = detail::hold<Then, A...>(args...);
    if constexpr (std::is_void_v<R>) {
      app(self, cmd, args...);
      detail::run<Then>(self, args...);
    } else {
      Result result = app(self, cmd, args...);
      detail::run<Then>(self, args...);
      return result;
    }
  }

  template <auto Test, auto Then>
  static Result conditionalImp(id self, SEL cmd, objc::Canon<A>... args) {
    Fn app = prev();
    if (!app) return Result();
    [[maybe_unused]] detail::HeldArgs<Test, A...> held = detail::hold<Test, A...>(args...);
    if constexpr (std::is_void_v<R>) {
      app(self, cmd, args...);
      if (detail::run<Test>(self, args...)) Then(self);
    } else {
      Result result = app(self, cmd, args...);
      if (detail::run<Test>(self, args...)) Then(self);
      return result;
    }
  }

  template <auto Then>
  static Result initialiserImp(id self, SEL cmd, objc::Canon<A>... args) {
    Fn app = prev();
    if (!app) return Result();
    [[maybe_unused]] detail::HeldArgs<Then, A...> held = detail::hold<Then, A...>(args...);
    Result initialised = app(self, cmd, args...);
    if (initialised) detail::run<Then>(initialised.get(), args...);
    return initialised;
  }

  template <auto First>
  static Result beforeImp(id self, SEL cmd, objc::Canon<A>... args) {
    Fn app = prev();
    if (!app) return Result();
    std::tuple<detail::Held<A>...> held(args...);
    return std::apply(
        [&](auto&... h) -> Result {
          detail::run<First>(self, h...);
          return app(self, cmd, objc::toArg(h)...);
        },
        held);
  }

  template <auto Value>
  static Result returnsImp(id, SEL, objc::Canon<A>...) {
    return Result(Value);
  }
  static void nothingImp(id, SEL, objc::Canon<A>...) {}
};

namespace detail {

// An object property: the value is an associated object of the instance,
// retained and non-atomic, keyed by the address of the getter's own
// implementation. The getter gives nil when never set; the setter replaces
// the value, and nil removes it.
template <objc::SelectorName ClassName, objc::SelectorName Getter>
struct ObjectProperty {
  static Ref<> get(id self, SEL) { return objc_copyAssociatedObject(self, key()); }
  static void set(id self, SEL, id value) {
    objc_setAssociatedObject(self, key(), value, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  }
  static const void* key() { return reinterpret_cast<const void*>(objc::imp<&get>()); }
};

// An integer property: the value is boxed in an NSValue of type "i".
template <objc::SelectorName ClassName, objc::SelectorName Getter>
struct IntProperty {
  static int get(id self, SEL) { return stored(self).value_or(0); }
  // The value, or nullopt while it was never set on this instance.
  static std::optional<int> stored(id self) {
    Ref<> box = objc_copyAssociatedObject(self, key());
    if (!box) return std::nullopt;
    int value = 0;
    msgSend<void>(box, "getValue:"_sel, static_cast<void*>(&value));
    return value;
  }
  static void set(id self, SEL, int value) {
    Ref<> box = msgSend<Ref<>>(objc_getClass("NSValue"), "valueWithBytes:objCType:"_sel,
                               static_cast<const void*>(&value), static_cast<const char*>("i"));
    objc_setAssociatedObject(self, key(), box, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  }
  static const void* key() { return reinterpret_cast<const void*>(objc::imp<&get>()); }
};

}  // namespace detail

template <objc::SelectorName ClassName>
struct Host {
  static constexpr const char* name() { return ClassName.s; }

  // A hook on one of the class's instance methods (see HookSite).
  template <objc::SelectorName Sel, class Sig>
  using hook = HookSite<ClassName, Sel, Sig>;

  // An added method made from F, registered with the given type encoding;
  // the encoding is checked against F's C++ signature when the step is made.
  // A method that the class already has itself is left in place.
  template <objc::SelectorName Sel, auto F>
  static Step method(const char* types) {
    objc::checkDeclaredEncoding(ClassName.s, Sel.s, types, objc::impEncoding<F>());
    return Step{.kind = Step::Kind::kMethod,
                .className = ClassName.s,
                .selector = Sel.s,
                .types = types,
                .imp = objc::imp<F>(),
                .action = actionName<F>()};
  }

  // An added object property: getter "@@:", setter "v@:@".
  template <objc::SelectorName Getter, objc::SelectorName Setter>
  static Step property() {
    using P = detail::ObjectProperty<ClassName, Getter>;
    return propertyStep(Getter.s, "@", objc::imp<&P::get>(), Setter.s, objc::imp<&P::set>());
  }

  // An added integer property: getter "i@:", setter "v@:i".
  template <objc::SelectorName Getter, objc::SelectorName Setter>
  static Step intProperty() {
    using P = detail::IntProperty<ClassName, Getter>;
    return propertyStep(Getter.s, "i", objc::imp<&P::get>(), Setter.s, objc::imp<&P::set>());
  }
  // The value of the integer property `Getter` of an instance, or nullopt
  // while it was never set there (the getter itself gives 0 then), so that a
  // value that was never stored is not mistaken for a stored 0.
  template <objc::SelectorName Getter>
  static std::optional<int> storedInt(id self) {
    return detail::IntProperty<ClassName, Getter>::stored(self);
  }

  // The adapter's skip and update handlers, registered once at load when the
  // class (of the home object they reach) is there: capture-less `void f()`
  // that reach the home object afresh each time; nullptr for none.
  template <auto Skip, auto Update>
  static Step handlers() {
    static const HandlerPair pair{actionName<Skip>(), actionName<Update>(), "at load",
                                  &registerHandlers<Skip, Update>};
    return Step{.kind = Step::Kind::kHandlers, .className = ClassName.s, .handlers = &pair};
  }

 private:
  static Step propertyStep(const char* getter, const char* type, IMP get, const char* setter,
                           IMP set) {
    return Step{.kind = Step::Kind::kProperty,
                .className = ClassName.s,
                .selector = getter,
                .types = type,
                .imp = get,
                .setter = setter,
                .setterImp = set};
  }
};

}  // namespace adapters
