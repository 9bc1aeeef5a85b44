// The board of cards: bounded, keyed, and telling a page what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tools/ondeck-receiver/board.h"

namespace {

using receiver::Board;
using receiver::Card;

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
  EXPECT_EQ(appsOf(board.cards()),
            (std::vector<std::string>{"x.d", "x.a", "x.c", "com.spotify.client"}));
  EXPECT_EQ(gone, std::vector<std::string>{"x.b"});
  EXPECT_FALSE(board.card("x.b"));
}

TEST(Board, AnAppKeepsItsKeyAndAKeyIsNeverGivenAgain) {
  Board board(Board::Limits{.maxOtherCards = 1});
  board.record(next("x.a/../b c", "one"), nullptr);
  std::string key = board.card("x.a/../b c")->key;
  EXPECT_TRUE(std::all_of(key.begin(), key.end(), ::isdigit)) << key;
  board.record(next("x.a/../b c", "two"), nullptr);
  EXPECT_EQ(board.card("x.a/../b c")->key, key);
  EXPECT_EQ(board.card(key)->title, "two") << "found by its key";
  board.record(next("x.e", "t"), nullptr);  // takes x.a's place
  board.record(next("x.a/../b c", "back"), nullptr);
  EXPECT_NE(board.card("x.a/../b c")->key, key) << "a card that came back is a new card";
}

TEST(Board, TellsAPageWhatChangedSinceItLookedAndWhatWent) {
  Board board(Board::Limits{.maxOtherCards = 2});
  board.record(next("x.a", "1"), nullptr);
  board.record(next("x.b", "1"), nullptr);
  uint64_t seen = board.version();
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

}  // namespace
