// Message sending against the C++ baseline it must stay close to.
#include <benchmark/benchmark.h>

#include <memory>

#include "objc/runtime.h"

namespace {

struct Counter : objc_object {
  long long value = 0;
};
long long countOf(Counter* self, SEL) {
  return self->value;
}

Class counterClass() {
  static Class cls = ClassBuilder("BenchCounter", "NSObject")
                         .storage<Counter>()
                         .method<&countOf>("count", "q@:")
                         .build();
  return cls;
}

// The same work behind a C++ virtual call.
struct CountSource {
  virtual ~CountSource() = default;
  virtual long long count() const = 0;
};
struct CountImpl : CountSource {
  long long value = 0;
  long long count() const override { return value; }
};

// A send whose selector comes from a cached literal and whose method is
// found in the class's lookup cache.
void BM_MsgSendCached(benchmark::State& state) {
  Ref<> obj = msgSend<Ref<>>(counterClass(), "new"_sel);
  static_cast<Counter*>(obj.get())->value = 3;
  id target = obj;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(msgSend<long long>(target, "count"_sel));
  }
}
BENCHMARK(BM_MsgSendCached);

struct OtherImpl : CountSource {
  long long count() const override { return 4; }
};

// Made out of line, with two possible types, so that the compiler can neither
// see nor guess the dynamic type: the loop makes a real virtual call.
[[gnu::noinline]] std::unique_ptr<CountSource> makeSource(bool other) {
  if (other) return std::make_unique<OtherImpl>();
  auto impl = std::make_unique<CountImpl>();
  impl->value = 3;
  return impl;
}

void BM_VirtualCall(benchmark::State& state) {
  std::unique_ptr<CountSource> source = makeSource(state.iterations() == 1);
  CountSource* target = source.get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(target->count());
  }
}
BENCHMARK(BM_VirtualCall);

// What an adapter does on every fetch for a method the app may lack:
// respondsToSelector:, then a send only if the class answers (the
// sendIfAnswered of the adapter framework), for a selector the class does
// not have, so both lookups miss.
void BM_RespondsToAbsentSelector(benchmark::State& state) {
  Ref<> obj = msgSend<Ref<>>(counterClass(), "new"_sel);
  id target = obj;
  SEL absent = "benchSelectorNoClassHas"_sel;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(msgSend<BOOL>(target, "respondsToSelector:"_sel, absent));
    if (class_respondsToSelector(object_getClass(target), absent)) {
      benchmark::DoNotOptimize(msgSend<long long>(target, absent));
    }
  }
}
BENCHMARK(BM_RespondsToAbsentSelector);

void BM_MsgSendNil(benchmark::State& state) {
  id target = nil;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(msgSend<long long>(target, "count"_sel));
  }
}
BENCHMARK(BM_MsgSendNil);

}  // namespace
