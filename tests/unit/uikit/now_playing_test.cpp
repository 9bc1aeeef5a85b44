// MPNowPlayingInfoCenter: one center per player, each holding a copy of the
// information it was given, readable and writable from any thread.
#include "mediaplayer/MPNowPlayingInfoCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/Foundation.h"

namespace {

Class centerClass() {
  return objc_getClass("MPNowPlayingInfoCenter");
}
Ref<> defaultCenter() {
  return msgSend<Ref<>>(centerClass(), "defaultCenter"_sel);
}
Ref<> centerFor(id playerID) {
  return msgSend<Ref<>>(centerClass(), "infoCenterForPlayerID:"_sel, playerID);
}
Ref<NSDictionary> infoOf(id center) {
  return msgSend<Ref<NSDictionary>>(center, "nowPlayingInfo"_sel);
}

TEST(MPNowPlayingInfoCenter, EachPlayerHasItsOwnCenter) {
  Ref<> main = defaultCenter();
  ASSERT_TRUE(main);
  EXPECT_EQ(main.get(), defaultCenter().get());
  Ref<> podcasts = centerFor(NSString::make("Podcasts"));
  ASSERT_TRUE(podcasts);
  // Equal identifiers (not the same object) give the same center.
  EXPECT_EQ(podcasts.get(), centerFor(NSString::make("Podcasts")).get());
  EXPECT_NE(podcasts.get(), main.get());
  EXPECT_NE(podcasts.get(), centerFor(NSString::make("Music")).get());
  // No identifier, no center.
  EXPECT_FALSE(centerFor(nil));
  EXPECT_FALSE(centerFor(NSNumber::withLongLong(3)));
}

TEST(MPNowPlayingInfoCenter, TheCenterKeepsACopyOfWhatItWasGiven) {
  Ref<> center = centerFor(NSString::make("copy test"));
  EXPECT_FALSE(infoOf(center));

  Ref<NSMutableDictionary> mine = NSMutableDictionary::make();
  mine->set("title"_ns, NSString::make("So What"));
  mine->set(MPNowPlayingInfoPropertyElapsedPlaybackTime, NSNumber::withDouble(12.5));
  msgSend<void>(center, "setNowPlayingInfo:"_sel, mine);
  // The caller goes on changing its own dictionary; the center does not see it.
  mine->set("title"_ns, NSString::make("Changed"));
  mine->remove(MPNowPlayingInfoPropertyElapsedPlaybackTime);

  Ref<NSDictionary> info = infoOf(center);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->count(), 2u);
  NSString* title = ns_cast<NSString>(info->get("title"_ns));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->str(), "So What");
  NSNumber* elapsed = ns_cast<NSNumber>(info->get(MPNowPlayingInfoPropertyElapsedPlaybackTime));
  ASSERT_TRUE(elapsed);
  EXPECT_DOUBLE_EQ(elapsed->doubleValue(), 12.5);
  // What the center answers cannot be changed behind its back.
  EXPECT_FALSE(ns_cast<NSMutableDictionary>(info.get()));
}

TEST(MPNowPlayingInfoCenter, NilOrANonDictionaryClearsTheInformation) {
  struct Case {
    const char* name;  // what is set
    Ref<> value;       // given to setNowPlayingInfo:
  } kCases[] = {
      {"nil", nil},
      {"a string", NSString::make("not a dictionary")},
  };
  Ref<> center = centerFor(NSString::make("clear test"));
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    msgSend<void>(center, "setNowPlayingInfo:"_sel,
                  NSDictionary::of({{"title"_ns, NSString::make("x")}}));
    ASSERT_TRUE(infoOf(center));
    msgSend<void>(center, "setNowPlayingInfo:"_sel, row.value);
    EXPECT_FALSE(infoOf(center));
  }
}

TEST(MPNowPlayingInfoCenter, TheElapsedTimeKeyHasItsName) {
  ASSERT_NE(MPNowPlayingInfoPropertyElapsedPlaybackTime, nullptr);
  EXPECT_EQ(MPNowPlayingInfoPropertyElapsedPlaybackTime->str(),
            "MPNowPlayingInfoPropertyElapsedPlaybackTime");
}

TEST(MPNowPlayingInfoCenter, InformationMayBeReadAndChangedFromSeveralThreads) {
  // As an app's player and an adapter do: each writer updates the elapsed time
  // in a copy of what it reads; every reader sees a whole dictionary.
  Ref<> center = defaultCenter();
  msgSend<void>(
      center, "setNowPlayingInfo:"_sel,
      NSDictionary::of({{"title"_ns, NSString::make("Giant Steps")},
                        {MPNowPlayingInfoPropertyElapsedPlaybackTime, NSNumber::withDouble(0)}}));
  std::atomic<int> broken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        Ref<NSDictionary> info = infoOf(center);
        if (!info || info->count() != 2 || !info->get("title"_ns)) {
          broken.fetch_add(1);
          continue;
        }
        Ref<NSMutableDictionary> changed =
            ref_cast<NSMutableDictionary>(msgSend<Ref<>>(info, "mutableCopy"_sel));
        changed->set(MPNowPlayingInfoPropertyElapsedPlaybackTime,
                     NSNumber::withDouble(t * 10000 + i));
        msgSend<void>(center, "setNowPlayingInfo:"_sel, changed);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(broken.load(), 0);
  msgSend<void>(center, "setNowPlayingInfo:"_sel, nil);
}

}  // namespace
