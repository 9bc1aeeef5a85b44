// Skip and Send again: one request per card until the app answers, a skip
// that brings no track followed by the update request, and a request the
// app never answers ended with a note.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/ondeck-receiver/board.h"
#include "tools/ondeck-receiver/requests.h"

namespace {

using namespace std::chrono_literals;
using receiver::Board;
using receiver::Control;
using receiver::Requests;

// Drives Requests against a real board, with a callback that notes the names it is asked to post
// instead of sending them. A test records a card, asks for a skip or an update, and then either
// records a new track as the app's answer or lets the time run out. Results show in three places:
// the status ask() returns, the list of posted names, and the card's `asked` and `note`.
// Follow-ups and notes come while the test thread sleeps, so tests poll for them with
// eventually().
constexpr const char* kApp = "com.anghami.anghami";
const std::string kSkip = std::string("se.quillstone.ondeck/skipNext/") + kApp;
const std::string kUpdate = std::string("se.quillstone.ondeck/manualUpdate/") + kApp;

nlohmann::json next(const std::string& app, const std::string& title) {
  return {{"event", "next"}, {"app", app}, {"title", title}};
}

// Each test keeps its Requests object as a local, so it is destroyed before the board, mutex and
// list here, which its callback uses.
class RequestsTest : public ::testing::Test {
 protected:
  explicit RequestsTest(Board::Limits limits = {}) : board(limits) {}

  // Short times let a test see the follow-up or the note soon; an hour keeps them from happening
  // during the test.
  std::unique_ptr<Requests> make(std::chrono::milliseconds followUp,
                                 std::chrono::milliseconds answerWithin) {
    Requests::Options o;
    o.post = [this](Control c, std::string_view app) {
      std::lock_guard lock(mutex);
      posted.push_back(receiver::controlName(c, app));
      return true;
    };
    o.followUp = followUp;
    o.answerWithin = answerWithin;
    return std::make_unique<Requests>(board, o);
  }

  // Returns a copy, so that the caller can compare it without holding the lock while later posts
  // come in.
  std::vector<std::string> postedNow() {
    std::lock_guard lock(mutex);
    return posted;
  }

  // Waits, for at most 10 s, until `done` holds.
  template <class Done>
  bool eventually(Done done) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(5ms)) {
      if (done()) return true;
    }
    // One last look, in case the condition came true during the final sleep.
    return done();
  }

  Board board;
  std::mutex mutex;
  std::vector<std::string> posted;  // guarded by mutex
};

TEST_F(RequestsTest, ASkipThatBringsNoTrackIsFollowedByTheUpdateRequest) {
  // The answer time is an hour, so that no note ends the request before the 409 below is checked.
  auto requests = make(50ms, 1h);
  board.record(next(kApp, "Beta"), nullptr);
  EXPECT_EQ(requests->ask(Control::kSkip, kApp).status, 202);
  ASSERT_TRUE(eventually([&] { return postedNow().size() == 2; })) << postedNow().size();
  EXPECT_EQ(postedNow(), (std::vector<std::string>{kSkip, kUpdate}));
  EXPECT_EQ(board.card(kApp)->asked, receiver::Asked::kSkip) << "still waiting for the answer";
  // The follow-up belongs to the same request: having sent it does not free the card for another
  // skip.
  EXPECT_EQ(requests->ask(Control::kSkip, kApp).status, 409);

  board.record(next(kApp, "Gamma"), nullptr);  // the app's answer
  EXPECT_EQ(board.card(kApp)->asked, receiver::Asked::kNothing);
  EXPECT_EQ(requests->ask(Control::kSkip, kApp).status, 202);
}

TEST_F(RequestsTest, ASkipThatTheAppAnswersItselfIsNotFollowedUp) {
  auto requests = make(50ms, 1h);
  board.record(next(kApp, "Beta"), nullptr);
  EXPECT_EQ(requests->ask(Control::kSkip, kApp).status, 202);
  // Comes well inside the 50 ms, so the follow-up that was due has to be dropped.
  board.record(next(kApp, "Gamma"), nullptr);
  // Past the time of the follow-up, nothing more was posted.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(postedNow(), std::vector<std::string>{kSkip});
}

TEST_F(RequestsTest, ARequestTheAppNeverAnswersEndsWithANote) {
  auto requests = make(20ms, 50ms);
  board.record(next(kApp, "Beta"), nullptr);
  board.record(next("com.deezer.Deezer", "Song"), nullptr);
  EXPECT_EQ(requests->ask(Control::kSkip, kApp).status, 202);
  EXPECT_EQ(requests->ask(Control::kUpdate, "com.deezer.Deezer").status, 202);
  ASSERT_TRUE(eventually([&] {
    return board.card(kApp)->note.has_value() && board.card("com.deezer.Deezer")->note.has_value();
  }));
  // The wording depends on what was asked, a skip or an update. The events carry no display name,
  // so "Anghami" and "Deezer" are found from the app identifier alone.
  EXPECT_EQ(*board.card(kApp)->note, "Anghami sent no track after the skip; is it still running?");
  EXPECT_EQ(*board.card("com.deezer.Deezer")->note,
            "Deezer did not send again; is it still running?");
  EXPECT_EQ(board.card(kApp)->asked, receiver::Asked::kNothing);
  EXPECT_EQ(requests->ask(Control::kSkip, kApp).status, 202) << "the card takes requests again";
}

// As the receiver runs: an app has 3 s to answer (after the follow-up, for a
// skip) before its card says so.
TEST_F(RequestsTest, AnAppHasThreeSecondsToAnswerBeforeTheNote) {
  // Only `post` is set: the times left at their defaults are what this test is about, which is why
  // it does not use make().
  Requests::Options o;
  o.post = [this](Control c, std::string_view app) {
    std::lock_guard lock(mutex);
    posted.push_back(receiver::controlName(c, app));
    return true;
  };
  Requests requests(board, o);
  board.record(next(kApp, "Beta"), nullptr);
  board.record(next("com.deezer.Deezer", "Song"), nullptr);
  // Taken before either request, so that at start + 2500 ms both have waited at most 2.5 of their
  // 3 seconds, however slowly the lines between ran.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(requests.ask(Control::kSkip, kApp).status, 202);
  EXPECT_EQ(requests.ask(Control::kUpdate, "com.deezer.Deezer").status, 202);
  std::this_thread::sleep_until(start + 2500ms);
  // The streamed text is evaluated only when the check fails, that is when there is a note to
  // read.
  EXPECT_FALSE(board.card(kApp)->note) << *board.card(kApp)->note;
  EXPECT_FALSE(board.card("com.deezer.Deezer")->note) << *board.card("com.deezer.Deezer")->note;
  // Three posts: the skip, its follow-up, and the update asked of Deezer.
  EXPECT_EQ(postedNow().size(), 3u) << "the skip was followed by the update request";
  EXPECT_TRUE(eventually([&] {
    return board.card(kApp)->note.has_value() && board.card("com.deezer.Deezer")->note.has_value();
  }));
}

TEST_F(RequestsTest, AClosedAppIsNotAskedToSkip) {
  auto requests = make(1h, 1h);
  board.record(next(kApp, "Beta"), nullptr);
  board.recordClosed(kApp);
  Requests::Answer a = requests->ask(Control::kSkip, kApp);
  // The same status as for a card that is already waiting, so the message is what tells the two
  // apart.
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.message, "Anghami has closed");
  EXPECT_TRUE(postedNow().empty());
}

class BoundedRequestsTest : public RequestsTest {
 protected:
  // These apps are not in the registry, so the board would drop the oldest cards at a lower limit.
  // It has to hold kMaxWaiting + 1 of them.
  BoundedRequestsTest() : RequestsTest(Board::Limits{.maxOtherCards = 1000}) {}
};

TEST_F(BoundedRequestsTest, AtMostSoManyRequestsWaitAtOnce) {
  // With an hour for both times, no request ends and frees a place, and no follow-up adds to the
  // count of posts.
  auto requests = make(1h, 1h);
  // Goes one past the limit on purpose: the last card is the one whose request is refused.
  for (size_t i = 0; i <= Requests::kMaxWaiting; ++i) {
    board.record(next("x.app" + std::to_string(i), "t"), nullptr);
  }
  for (size_t i = 0; i < Requests::kMaxWaiting; ++i) {
    ASSERT_EQ(requests->ask(Control::kSkip, "x.app" + std::to_string(i)).status, 202) << i;
  }
  std::string last = "x.app" + std::to_string(Requests::kMaxWaiting);
  EXPECT_EQ(requests->ask(Control::kSkip, last).status, 503);
  EXPECT_EQ(board.card(last)->asked, receiver::Asked::kNothing)
      << "a refused request leaves the card free";
  // The refused request was not posted either, or there would be one more.
  EXPECT_EQ(postedNow().size(), Requests::kMaxWaiting);
}

}  // namespace
