// Foundation on the paths that run on every queue change: literal strings,
// formatting names, dictionary lookups, building track dictionaries, and
// reading and converting property lists.
#include <benchmark/benchmark.h>

#include "foundation/Foundation.h"

namespace {

void BM_StringLiteral(benchmark::State& state) {
  // The literal stands inside the loop, so its cost at each use is what gets timed.
  for (auto _ : state) benchmark::DoNotOptimize("se.quillstone.ondeck"_ns);
}
BENCHMARK(BM_StringLiteral);

void BM_FormatNotificationName(benchmark::State& state) {
  // Made once outside the loop, leaving the two literals and the formatting to be timed. The
  // result is se.quillstone.ondeck/skipNext/com.spotify.client.
  Ref<NSString> bundle = NSString::make("com.spotify.client");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        NSStringWithFormat("%@/%@/%@", "se.quillstone.ondeck"_ns, "skipNext"_ns, bundle));
  }
}
BENCHMARK(BM_FormatNotificationName);

void BM_DictionaryLookupByMessage(benchmark::State& state) {
  Ref<NSDictionary> d = NSDictionary::of({{"title"_ns, "So What"_ns},
                                          {"subtitle"_ns, "Miles Davis"_ns},
                                          {"skipable"_ns, NSNumber::yes()}});
  // Built at run time instead of with a literal, unlike the keys in the dictionary. The key is
  // present, so this times a hit.
  Ref<NSString> key = NSString::make("subtitle");
  for (auto _ : state) benchmark::DoNotOptimize(msgSend<Ref<>>(d, "objectForKey:"_sel, key));
}
BENCHMARK(BM_DictionaryLookupByMessage);

void BM_BuildTrackMetadata(benchmark::State& state) {
  // The bytes are allocated once, before timing starts, and every iteration reuses the same
  // object.
  Ref<NSData> artwork = NSData::make(std::vector<uint8_t>(4096, 7));
  for (auto _ : state) {
    // The dictionary and its strings are made anew each time and let go at the end of the
    // iteration, so releasing them is timed too.
    Ref<NSMutableDictionary> meta = NSMutableDictionary::make();
    meta->set("title"_ns, NSString::make("So What"));
    meta->set("subtitle"_ns, NSString::make("Miles Davis"));
    meta->set("artwork"_ns, artwork);
    meta->set("skipable"_ns, NSNumber::withBool(true));
    benchmark::DoNotOptimize(
        NSDictionary::of({{"app"_ns, "com.spotify.client"_ns}, {"metadata"_ns, meta}}));
  }
}
BENCHMARK(BM_BuildTrackMetadata);

void BM_ToPlistValue(benchmark::State& state) {
  Ref<NSDictionary> meta =
      NSDictionary::of({{"title"_ns, "So What"_ns},
                        {"subtitle"_ns, "Miles Davis"_ns},
                        {"artwork"_ns, NSData::make(std::vector<uint8_t>(4096, 7))},
                        {"skipable"_ns, NSNumber::yes()}});
  // Nested as a real message is, so the conversion has to descend into the inner dictionary and
  // its 4096 bytes of data.
  Ref<NSDictionary> message =
      NSDictionary::of({{"app"_ns, "com.spotify.client"_ns}, {"metadata"_ns, meta}});
  for (auto _ : state) benchmark::DoNotOptimize(foundation::toPlistValue(message));
}
BENCHMARK(BM_ToPlistValue);

// A preference file of `range(0)` apps, in binary form.
void BM_ParseBinaryPreferences(benchmark::State& state) {
  plist::Dict prefs;
  // Values alternate: com.app0 is true, com.app1 false, com.app2 true.
  for (int i = 0; i < state.range(0); ++i)
    prefs.emplace("com.app" + std::to_string(i), plist::Value(i % 2 == 0));
  std::vector<uint8_t> bytes = *plist::serialize(plist::Value(prefs), plist::Format::kBinary);
  // Serialising happened once above; only parsing is timed. The parser is not told the format and
  // has to find it from the bytes.
  for (auto _ : state) benchmark::DoNotOptimize(plist::parse(bytes));
}
BENCHMARK(BM_ParseBinaryPreferences)->Arg(15)->Arg(1000);

// Uses the same entries and sizes as the binary benchmark, so the two differ only in the format
// parsed.
void BM_ParseXmlPreferences(benchmark::State& state) {
  plist::Dict prefs;
  for (int i = 0; i < state.range(0); ++i)
    prefs.emplace("com.app" + std::to_string(i), plist::Value(i % 2 == 0));
  std::vector<uint8_t> bytes = *plist::serialize(plist::Value(prefs), plist::Format::kXml);
  for (auto _ : state) benchmark::DoNotOptimize(plist::parse(bytes));
}
BENCHMARK(BM_ParseXmlPreferences)->Arg(15)->Arg(1000);

}  // namespace
