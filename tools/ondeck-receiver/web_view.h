// The receiver's live web view: one page with a card per app, updated
// through Server-Sent Events, and a small JSON API beside it.
//
//   receiver::Requests requests(board, {});
//   receiver::WebView web(board, requests, {.address = {"127.0.0.1", 8080}});
//   std::string why;
//   if (!web.start(&why)) ...;       // binds, then serves on its own threads
//   web.url();                       // "http://127.0.0.1:8080/"
//
//   GET  /                              the page
//   GET  /api/apps                      every card, newest first (JSON)
//   GET  /api/apps/APP/artwork.png      the artwork that came, as it came
//   GET  /api/apps/APP/report           the app's latest install report (JSON)
//   POST /api/apps/APP/skip             posts the app's skip notification
//   POST /api/apps/APP/update           posts the app's update notification
//                                       (409 while the card waits for the
//                                       answer to one: see requests.h)
//   GET  /api/events                    Server-Sent Events: every card on
//                                       connecting ("apps"), then what changed
//                                       ("changes": {"changed": cards, "gone": keys})
//
// APP is a card's key (what the page uses: safe in a path whatever the
// bundle identifier holds) or the app's bundle identifier.
//
// Requests from another site's page are refused: a POST whose Origin is not
// the view's own gets 403, and on a loopback address so does any request
// whose Host is not this machine's (a page that renamed itself to
// 127.0.0.1 cannot read the cards either). Errors are JSON: {"error": why}.
//
// What a client may cost is bounded (see bounded_server.h): headers of at
// most 64 KiB, all of them within 10 s; 128 connections waiting for their
// headers (a slow one holds no thread); 40 requests answered at once, of
// them at most 32 event streams; a body of at most 16 KiB. An event stream
// whose page has gone is noticed within a tenth of a second and frees its
// place. A page is sent what changed at most ten times a second.
//
// Threading: requests are served on the server's own threads; the board
// and the requests are called from them. The destructor stops everything.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "error/result.h"
#include "tools/ondeck-receiver/board.h"
#include "tools/ondeck-receiver/control.h"
#include "tools/ondeck-receiver/listen_address.h"
#include "tools/ondeck-receiver/requests.h"

namespace receiver {

class BoundedServer;

class WebView {
 public:
  struct Options {
    ListenAddress address;  // where to listen; port 0 picks a free one
  };

  WebView(const Board& board, Requests& requests, Options options);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Binds the address and starts serving, or says why it cannot.
  platform::Result<void> start();
  // The page's address, once started.
  std::string url() const;
  int port() const { return port_; }

 private:
  void route();
  bool hostAllowed(const std::string& host) const;

  const Board& board_;
  Requests& requests_;
  Options options_;
  std::unique_ptr<BoundedServer> server_;
  std::thread thread_;                 // runs the server's accept loop
  int port_ = 0;                       // the bound port, once started
  std::atomic<bool> stopping_{false};  // tells event streams to end
  std::atomic<int> streams_{0};        // event streams open now
};

}  // namespace receiver
