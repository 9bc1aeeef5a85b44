// The Anghami stand-in as the tools see it: how to build it, and the demo's
// listening session on it.
#include "hosts/kit/app_host.h"
#include "hosts/anghami/anghami_host.h"

namespace anghami {
namespace {

std::vector<hosts::DemoSession> demoSessions() {
  using hosts::DemoAction;
  auto next = [](const char* title, const char* artist) {
    return hosts::ExpectedTrack{title, artist};
  };
  // Anghami tells of a change of current song or of shuffling; a skip
  // removes the song quietly, and the update brings the new one.
  return {{"",
           {
               DemoAction::line("enqueue \"Ya Habibi\" \"Rashed Al-Majed\""),
               DemoAction::line("enqueue \"Lamma Bada Yatathanna\" Fairuz"),
               DemoAction::line("enqueue Ahwak \"Abdel Halim Hafez\""),
               DemoAction::line("enqueue \"Enta Omri\" \"Umm Kulthum\""),
               DemoAction::line("play 0", next("Lamma Bada Yatathanna", "Fairuz")),
               DemoAction::line("next", next("Ahwak", "Abdel Halim Hafez")),
               // The current song moves down one place; the next one stays: nothing new.
               DemoAction::line("insert 0 \"Tamally Maak\" \"Amr Diab\""),
               DemoAction::line("shuffle on", next("Enta Omri", "Umm Kulthum")),
               DemoAction::line("shuffle off", next("Ahwak", "Abdel Halim Hafez")),
               DemoAction::skip(),
               DemoAction::update(next("Enta Omri", "Umm Kulthum")),
           }}};
}

}  // namespace

const hosts::AppHost& appHost() {
  static const hosts::AppHost kHost = hosts::oneWayApp<AnghamiHost, registerClasses>(&demoSessions);
  return kHost;
}

}  // namespace anghami
