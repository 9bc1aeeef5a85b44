// The receiver's requests to the apps, Skip and Send again, and what comes
// of them. A request waits on its card (Board::markAsked) for the app's
// answer, the next message the app sends; while it waits, another request
// of that card is refused, so a double click, a double POST or a flood of
// them asks the app once.
//
//   receiver::Requests requests(board, {});
//   receiver::Requests::Answer a = requests.ask(receiver::Control::kSkip, "com.spotify.client");
//   a.status;   // 202: posted (a.message: the notification); 404, 409, 503: why not
//
// Most apps send nothing when they skip: the new upcoming track comes only
// at their next queue change. So a skip that no new track answers within
// Options::followUp is followed by the update request, and the card shows
// what the app has next. A request that the app has not answered within
// Options::answerWithin (after the follow-up, for a skip) ends with a note
// on the card, and the card takes requests again.
//
// Bounded: at most one request waits per card, and at most kMaxWaiting at
// once (more are answered 503); each costs one timer entry.
//
// Threading: ask() may be called from any thread; the follow-ups run on a
// thread of the Requests' own, which the destructor ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "tools/ondeck-receiver/board.h"
#include "tools/ondeck-receiver/control.h"

namespace receiver {

class Requests {
 public:
  // Requests waiting for their answers at once, at most.
  static constexpr size_t kMaxWaiting = 256;

  struct Options {
    // Posts a control notification; false when it could not be posted.
    std::function<bool(Control, std::string_view)> post = postControl;
    // How long a skip waits for a new track before the update request.
    std::chrono::milliseconds followUp{300};
    // How long a request (or a skip's update request) waits for an answer.
    std::chrono::milliseconds answerWithin{3000};
  };
  struct Answer {
    int status = 0;       // 202 when posted, else as an HTTP status says why not
    std::string message;  // the notification posted, or why not
  };

  Requests(Board& board, Options options);
  ~Requests();
  Requests(const Requests&) = delete;
  Requests& operator=(const Requests&) = delete;

  // Asks the app of the card of that key or bundle identifier to skip its
  // upcoming track or to send it again.
  Answer ask(Control control, const std::string& keyOrApp);

 private:
  struct Waiting {
    std::string app;
    Control control;
    uint64_t sequence;  // the track the request is about
    bool followedUp = false;
  };
  void run();

  Board& board_;
  const Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_: the waiting requests by their deadlines.
  std::multimap<std::chrono::steady_clock::time_point, Waiting> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace receiver
