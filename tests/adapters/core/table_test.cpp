// The adapter table: fifteen entries in load order, the filter list the
// loader reads, and how the initialisers are run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/table.h"
#include "foundation/Foundation.h"

namespace {

// Holds the adapter table, the loader's filter file and the start-up pass to their contracts. One
// list of names and bundle identifiers serves the first two tests, which compare by index, so a
// change of order fails as surely as a missing app. The last test leaves the real table aside and
// runs three made-up entries whose installs write down their names, which shows whose gate was
// asked and whose install ran.
struct Expected {
  const char* app;
  const char* bundle;
};
// The load order of the initialisers.
const Expected kApps[] = {
    {"Anghami", "com.anghami.anghami"},
    {"Audiomack", "com.audiomack.iphone"},
    {"Deezer", "com.deezer.Deezer"},
    {"Google Play Music", "com.google.PlayMusic"},
    {"jetAudio", "com.jetappfactory.jetaudio"},
    {"Saavn", "com.Saavn.Saavn"},
    {"Musi", "com.feelthemusi.musi"},
    {"Apple Music", "com.apple.Music"},
    {"Napster", "com.rhapsody.iphone.Napster3"},
    {"Podcasts", "com.apple.podcasts"},
    {"SoundCloud", "com.soundcloud.TouchApp"},
    {"Spotify", "com.spotify.client"},
    {"TIDAL", "com.aspiro.TIDAL"},
    {"VOX", "com.coppertino.VoxMobile"},
    {"YouTube Music", "com.google.ios.youtubemusic"},
};

TEST(TheAdapterTable, HasTheFifteenAppsInLoadOrder) {
  auto table = adapters::adapterTable();
  // Stops the test when the sizes differ, since the loop uses one index for both lists.
  ASSERT_EQ(table.size(), std::size(kApps));
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kApps[i].app);
    EXPECT_STREQ(table[i].app, kApps[i].app);
    EXPECT_STREQ(table[i].bundleIdentifier, kApps[i].bundle);
    // A served app has both its installation and its table of steps.
    EXPECT_EQ(table[i].install != nullptr, table[i].steps != nullptr);
    // An entry without an installation has a null steps pointer, which must not be called.
    if (table[i].steps) {
      EXPECT_FALSE(table[i].steps().empty());
    }
    // Compares addresses, so the lookup must return this very entry. Two entries sharing an id
    // would fail here, because one id cannot lead to both.
    EXPECT_EQ(adapters::findAdapter(table[i].id), &table[i]);
  }
  EXPECT_EQ(adapters::findAdapter("no such app"), nullptr);
}

TEST(TheFilterList, NamesTheFifteenBundleIdentifiersForTheLoader) {
  Ref<> filter = msgSend<Ref<>>(objc_getClass("NSDictionary"), "dictionaryWithContentsOfFile:"_sel,
                                NSString::make(ONDECK_FILTER_PLIST));
  ASSERT_NE(filter.get(), nullptr) << ONDECK_FILTER_PLIST << " is not a dictionary";
  Ref<> inner = msgSend<Ref<>>(filter, "objectForKey:"_sel, "Filter"_ns);
  Ref<> bundles = msgSend<Ref<>>(inner, "objectForKey:"_sel, "Bundles"_ns);
  // The exact count catches an extra identifier at the end of the file and keeps the indexes below
  // in range.
  ASSERT_EQ(msgSend<NSUInteger>(bundles, "count"_sel), std::size(kApps));
  for (size_t i = 0; i < std::size(kApps); ++i) {
    SCOPED_TRACE(kApps[i].app);
    Ref<> bundle = msgSend<Ref<>>(bundles, "objectAtIndex:"_sel, NSUInteger{i});
    EXPECT_TRUE(msgSend<BOOL>(bundle, "isEqualToString:"_sel, NSString::make(kApps[i].bundle)));
  }
}

// A table of three apps whose installs record that they ran.
std::vector<std::string> gRan;
// The bundle identifiers the gate was asked about, in order. Like gRan it is emptied before each
// row.
std::vector<std::string> gAsked;
adapters::InstallReport installFirst() {
  gRan.push_back("first");
  return {};
}
adapters::InstallReport installThird() {
  gRan.push_back("third");
  return {};
}

TEST(RunningTheInitialisers, AsksTheGateOfEachBuiltAdapterInOrderAndInstallsWhereItSaysYes) {
  const adapters::AdapterEntry table[] = {
      {"first", "First", "com.example.first", installFirst, nullptr},
      {"second", "Second", "com.example.second", nullptr, nullptr},  // not served: no gate
      {"third", "Third", "com.example.third", installThird, nullptr},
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
  // Static, so that the gate below can read it without capturing anything. It is set again for
  // each row before the pass starts.
  static const char* passes = nullptr;
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    gRan.clear();
    gAsked.clear();
    passes = row.passes;
    std::optional<adapters::InstallReport> report =
        adapters::runInitialisers(table, [](const char* bundle) {
          gAsked.push_back(bundle);
          // The string makes this a comparison of contents. Two char pointers would be compared by
          // address.
          return std::string(bundle) == passes;
        });
    // The same two questions are expected in every row: the pass goes on to the third entry even
    // after the first gate said yes, and the second entry, with no install, is not asked about.
    EXPECT_EQ(gAsked, (std::vector<std::string>{"com.example.first", "com.example.third"}));
    EXPECT_EQ(gRan, row.ran);
    // The report names the adapter that installed itself.
    ASSERT_EQ(report.has_value(), !row.ran.empty());
    if (report) {
      EXPECT_EQ(report->app, row.ran[0] == "first" ? "First" : "Third");
    }
  }
}

}  // namespace
