// The board of cards: bounded, keyed, and telling a page what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tools/ondeck-receiver/board.h"

namespace {

using receiver::Board;
using receiver::Card;

// Checks the board by recording hand-made events and comparing what it lists, which keys it gives
// out and what it reports as changed. The events built here hold only an app and a title and go in
// through record(). appsOf() then reduces the cards to app names, so one comparison covers both
// which cards are left and their order, the last heard from first. Each test sets its own limits,
// since these decide which cards go.
nlohmann::json next(const std::string& app, const std::string& title) {
  return {{"event", "next"}, {"app", app}, {"title", title}};
}

std::vector<std::string> appsOf(const std::vector<Card>& cards) {
  std::vector<std::string> apps;
  for (const Card& c : cards) apps.push_back(c.app);
  return apps;
}

TEST(Board, KeepsTheRegistrysAppsAndTheOthersHeardFromLast) {
  Board board(Board::Limits{.maxOtherCards = 3});
  std::vector<std::string> gone;
  board.onGone([&](const Card& c) { gone.push_back(c.app); });
  board.record(next("com.spotify.client", "Real"), nullptr);
  for (const char* app : {"x.a", "x.b", "x.c"}) board.record(next(app, "t"), nullptr);
  board.record(next("x.a", "again"), nullptr);  // heard from again: x.b is now the oldest
  board.record(next("x.d", "t"), nullptr);
  // The Spotify card is the oldest of all, yet it stays and takes none of the three places: the
  // limit counts only the other apps.
  EXPECT_EQ(appsOf(board.cards()),
            (std::vector<std::string>{"x.d", "x.a", "x.c", "com.spotify.client"}));
  EXPECT_EQ(gone, std::vector<std::string>{"x.b"});
  EXPECT_FALSE(board.card("x.b"));
}

TEST(Board, AnOtherAppNotHeardFromForTooLongGoesAndARegistryAppStays) {
  Board board(Board::Limits{.maxOtherCards = 10, .staleAfter = std::chrono::seconds(0)});
  board.record(next("com.spotify.client", "Real"), nullptr);
  board.record(next("x.a", "t"), nullptr);
  // With a limit of zero seconds, the pause gives x.a a silence that is measurably longer than
  // allowed before x.b arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  board.record(next("x.b", "t"), nullptr);  // x.a has been silent longer than allowed
  EXPECT_EQ(appsOf(board.cards()), (std::vector<std::string>{"x.b", "com.spotify.client"}));
}

TEST(Board, AnAppKeepsItsKeyAndAKeyIsNeverGivenAgain) {
  Board board(Board::Limits{.maxOtherCards = 1});
  board.record(next("x.a/../b c", "one"), nullptr);
  // Copied out as a string, because the card it comes from is gone by the time the old key is
  // tried again.
  std::string key = board.card("x.a/../b c")->key;
  EXPECT_TRUE(std::all_of(key.begin(), key.end(), ::isdigit)) << key;
  board.record(next("x.a/../b c", "two"), nullptr);
  EXPECT_EQ(board.card("x.a/../b c")->key, key);
  EXPECT_EQ(board.card(key)->title, "two") << "found by its key";
  board.record(next("x.e", "t"), nullptr);  // takes x.a's place
  board.record(next("x.a/../b c", "back"), nullptr);
  std::string newKey = board.card("x.a/../b c")->key;
  EXPECT_NE(newKey, key) << "a card that came back is a new card";
  ASSERT_TRUE(board.card(newKey)) << "found by its new key";
  EXPECT_EQ(board.card(newKey)->title, "back");
  EXPECT_FALSE(board.card(key)) << "the key of the card that went finds nothing";
}

TEST(Board, TellsAPageWhatChangedSinceItLookedAndWhatWent) {
  Board board(Board::Limits{.maxOtherCards = 2});
  board.record(next("x.a", "1"), nullptr);
  board.record(next("x.b", "1"), nullptr);
  uint64_t seen = board.version();
  // Has to be read while x.a still has its card: changesSince() names the cards that went by key,
  // not by app.
  std::string keyOfA = board.card("x.a")->key;
  board.record(next("x.b", "2"), nullptr);
  board.record(next("x.b", "3"), nullptr);  // twice: sent once
  board.record(next("x.c", "1"), nullptr);  // x.a goes
  Board::Changes c = board.changesSince(seen);
  EXPECT_FALSE(c.everything);
  EXPECT_EQ(appsOf(c.changed), (std::vector<std::string>{"x.c", "x.b"}));
  EXPECT_EQ(c.changed[1].title, "3");
  EXPECT_EQ(c.gone, std::vector<std::string>{keyOfA});
  EXPECT_EQ(c.version, board.version());
  EXPECT_TRUE(board.changesSince(c.version).changed.empty());
}

TEST(Board, APageThatLookedLongAgoIsSentEveryCard) {
  Board board(Board::Limits{.maxOtherCards = 2});
  board.record(next("x.first", "1"), nullptr);
  // 5001 cards are recorded in all and two stay, so 4999 go after this version. The board can no
  // longer list them one by one, so it sets `everything` and sends the cards it still has.
  uint64_t seen = board.version();
  // More cards go than the board remembers the going of.
  for (int i = 0; i < 5000; ++i) board.record(next("x." + std::to_string(i), "t"), nullptr);
  Board::Changes c = board.changesSince(seen);
  EXPECT_TRUE(c.everything);
  EXPECT_EQ(appsOf(c.changed), appsOf(board.cards()));
  EXPECT_EQ(appsOf(c.changed), (std::vector<std::string>{"x.4999", "x.4998"}));
}

}  // namespace
