// The adapter table: fifteen entries in load order, the filter list the
// loader reads, and how the initialisers are run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/table.h"
#include "foundation/Foundation.h"

namespace {

struct Expected {
  const char* app;
  const char* bundle;
  bool built;  // whether its adapter exists yet
};
// The load order of the initialisers.
const Expected kApps[] = {
    {"Anghami", "com.anghami.anghami", true},
    {"Audiomack", "com.audiomack.iphone", false},
    {"Deezer", "com.deezer.Deezer", false},
    {"Google Play Music", "com.google.PlayMusic", false},
    {"jetAudio", "com.jetappfactory.jetaudio", false},
    {"Saavn", "com.Saavn.Saavn", false},
    {"Musi", "com.feelthemusi.musi", false},
    {"Apple Music", "com.apple.Music", false},
    {"Napster", "com.rhapsody.iphone.Napster3", false},
    {"Podcasts", "com.apple.podcasts", false},
    {"SoundCloud", "com.soundcloud.TouchApp", false},
    {"Spotify", "com.spotify.client", true},
    {"TIDAL", "com.aspiro.TIDAL", false},
    {"VOX", "com.coppertino.VoxMobile", false},
    {"YouTube Music", "com.google.ios.youtubemusic", false},
};

TEST(TheAdapterTable, HasTheFifteenAppsInLoadOrder) {
  auto table = adapters::adapterTable();
  ASSERT_EQ(table.size(), std::size(kApps));
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kApps[i].app);
    EXPECT_STREQ(table[i].app, kApps[i].app);
    EXPECT_STREQ(table[i].bundleIdentifier, kApps[i].bundle);
    EXPECT_EQ(table[i].install != nullptr, kApps[i].built);
  }
}

TEST(TheFilterList, NamesTheFifteenBundleIdentifiersForTheLoader) {
  Ref<> filter = msgSend<Ref<>>(objc_getClass("NSDictionary"), "dictionaryWithContentsOfFile:"_sel,
                                NSString::make(ONDECK_FILTER_PLIST));
  ASSERT_NE(filter.get(), nullptr) << ONDECK_FILTER_PLIST << " is not a dictionary";
  Ref<> inner = msgSend<Ref<>>(filter, "objectForKey:"_sel, "Filter"_ns);
  Ref<> bundles = msgSend<Ref<>>(inner, "objectForKey:"_sel, "Bundles"_ns);
  ASSERT_EQ(msgSend<NSUInteger>(bundles, "count"_sel), std::size(kApps));
  for (size_t i = 0; i < std::size(kApps); ++i) {
    SCOPED_TRACE(kApps[i].app);
    Ref<> bundle = msgSend<Ref<>>(bundles, "objectAtIndex:"_sel, NSUInteger{i});
    EXPECT_TRUE(msgSend<BOOL>(bundle, "isEqualToString:"_sel, NSString::make(kApps[i].bundle)));
  }
}

// A table of three apps whose installs record that they ran.
std::vector<std::string> gRan;
std::vector<std::string> gAsked;
void installFirst() {
  gRan.push_back("first");
}
void installThird() {
  gRan.push_back("third");
}

TEST(RunningTheInitialisers, AsksTheGateOfEachBuiltAdapterInOrderAndInstallsWhereItSaysYes) {
  const adapters::AdapterEntry table[] = {
      {"First", "com.example.first", installFirst},
      {"Second", "com.example.second", nullptr},  // not built: no gate, nothing run
      {"Third", "com.example.third", installThird},
  };
  struct Row {
    const char* name;
    const char* passes;  // the bundle identifier the gate lets through
    std::vector<std::string> ran;
  };
  const Row kCases[] = {
      {"the first app", "com.example.first", {"first"}},
      {"the third app", "com.example.third", {"third"}},
      {"an app without an adapter", "com.example.second", {}},
      {"no app of the table", "com.example.other", {}},
  };
  static const char* passes = nullptr;
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    gRan.clear();
    gAsked.clear();
    passes = row.passes;
    adapters::runInitialisers(table, [](const char* bundle) {
      gAsked.push_back(bundle);
      return std::string(bundle) == passes;
    });
    EXPECT_EQ(gAsked, (std::vector<std::string>{"com.example.first", "com.example.third"}));
    EXPECT_EQ(gRan, row.ran);
  }
}

}  // namespace
