/*
 * ask() marks the card on the board, posts the notification and files a deadline in waiting_;
 * run() sleeps until the earliest deadline and then looks at what the card has become. An answer
 * from the app does not remove the entry: run() finds it at the deadline, when the card's sequence
 * has moved on or nothing is asked any more. Both share waiting_ and stopping_ under mutex_.
 */
#include "tools/ondeck-receiver/requests.h"

#include <optional>
#include <utility>
#include <vector>

namespace receiver {

// thread_ is declared last in the class, so the mutex, the condition variable and the map exist
// before run() uses them.
Requests::Requests(Board& board, Options options)
    : board_(board), options_(std::move(options)), thread_([this] { run(); }) {}

Requests::~Requests() {
  {
    // Set under the lock, so that run() cannot miss the wake-up between testing stopping_ and
    // going to sleep. Requests still waiting are dropped without a note.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

Requests::Answer Requests::ask(Control control, const std::string& keyOrApp) {
  std::lock_guard lock(mutex_);
  // Tested before markAsked(), so a refusal here leaves no card marked.
  if (waiting_.size() >= kMaxWaiting) {
    return {503, "too many requests wait for the apps' answers; try again in a few seconds"};
  }
  Card card;
  Asked what = control == Control::kSkip ? Asked::kSkip : Asked::kUpdate;
  switch (board_.markAsked(keyOrApp, what, &card)) {
    case Board::Mark::kNoCard:
      return {404, "no app " + keyOrApp + " has sent to this receiver"};
    case Board::Mark::kWaiting:
      if (card.asked == Asked::kSkip) {
        return {409, "a skip of " + (card.title ? "'" + *card.title + "'" : "the upcoming track") +
                         " is already asked for; waiting for " + card.name + " to answer"};
      }
      return {409, card.name + " was asked to send again; waiting for its answer"};
    case Board::Mark::kMayNotSkip:
      return {409, card.closed      ? card.name + " has closed"
                   : !card.upcoming ? card.app + " has no upcoming track to skip"
                   : !card.appSkips ? card.app + " does not take skip requests"
                                    : "the upcoming track of " + card.app + " may not be skipped"};
    case Board::Mark::kMarked:
      break;
  }
  std::string name = controlName(control, card.app);
  if (!options_.post(control, card.app)) {
    // Takes the mark back: no deadline has been filed yet that would ever end it.
    board_.endAsked(card.app, card.sequence, "the bus refused to post " + name);
    return {503, "the bus refused to post " + name};
  }
  auto wait = control == Control::kSkip ? options_.followUp : options_.answerWithin;
  waiting_.emplace(std::chrono::steady_clock::now() + wait,
                   Waiting{card.app, control, card.sequence});
  // The new deadline may be the earliest: a skip due in 300 ms must wake a thread sleeping 3000 ms
  // for an update.
  wake_.notify_all();
  return {202, name};
}

void Requests::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (waiting_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto now = std::chrono::steady_clock::now();
    if (waiting_.begin()->first > now) {
      wake_.wait_until(lock, waiting_.begin()->first);
      continue;
    }
    // Taken out of the map before unlocking, so the board and post() are called without holding up
    // ask().
    Waiting w = std::move(waiting_.begin()->second);
    waiting_.erase(waiting_.begin());
    lock.unlock();
    std::optional<Card> card = board_.card(w.app);
    bool answered = !card || card->sequence != w.sequence || card->asked == Asked::kNothing;
    bool followUp = !answered && w.control == Control::kSkip && !w.followedUp;
    if (followUp) {
      // The skip brought no new track: ask the app what it has next now.
      if (!options_.post(Control::kUpdate, w.app)) {
        board_.endAsked(w.app, w.sequence,
                        "the bus refused to post " + controlName(Control::kUpdate, w.app));
        followUp = false;
      }
    } else if (!answered) {
      board_.endAsked(w.app, w.sequence,
                      w.control == Control::kSkip
                          ? card->name + " sent no track after the skip; is it still running?"
                          : card->name + " did not send again; is it still running?");
    }
    lock.lock();
    // By default an unanswered skip thus ends after about 300 + 3000 = 3300 ms.
    if (followUp) {
      w.followedUp = true;
      waiting_.emplace(std::chrono::steady_clock::now() + options_.answerWithin, std::move(w));
    }
  }
}

}  // namespace receiver
