// The receiver's live web view: one page with a card per app, updated
// through Server-Sent Events, and a small JSON API beside it.
//
//   receiver::WebView web(board, {.address = {"127.0.0.1", 8080}});
//   std::string why;
//   if (!web.start(&why)) ...;       // binds, then serves on its own threads
//   web.url();                       // "http://127.0.0.1:8080/"
//
//   GET  /                              the page
//   GET  /api/apps                      every card, newest first (JSON)
//   GET  /api/apps/BUNDLE/artwork.png   the artwork that came, as it came
//   GET  /api/apps/BUNDLE/report        the app's latest install report (JSON)
//   POST /api/apps/BUNDLE/skip          posts the app's skip notification
//   POST /api/apps/BUNDLE/update        posts the app's update notification
//   GET  /api/events                    the cards again after every change (SSE)
//
// Requests from another site's page are refused: a POST whose Origin is not
// the view's own gets 403, and on a loopback address so does any request
// whose Host is not this machine's (a page that renamed itself to
// 127.0.0.1 cannot read the cards either). Errors are JSON: {"error": why}.
//
// Threading: requests are served on the server's own threads; the board
// and the poster are called from them. The destructor stops everything.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "tools/ondeck-receiver/board.h"
#include "tools/ondeck-receiver/control.h"
#include "tools/ondeck-receiver/listen_address.h"

namespace httplib {
class Server;
}

namespace receiver {

class WebView {
 public:
  struct Options {
    ListenAddress address;  // where to listen; port 0 picks a free one
    // Posts a control notification; false when it could not be posted.
    std::function<bool(Control, std::string_view)> post = postControl;
  };

  WebView(const Board& board, Options options);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Binds the address and starts serving; false with the reason otherwise.
  bool start(std::string* why);
  // The page's address, once started.
  std::string url() const;
  int port() const { return port_; }

 private:
  void route();
  bool hostAllowed(const std::string& host) const;

  const Board& board_;
  Options options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;                 // runs the server's accept loop
  int port_ = 0;                       // the bound port, once started
  std::atomic<bool> stopping_{false};  // tells event streams to end
  std::atomic<int> streams_{0};        // event streams open now
};

}  // namespace receiver
