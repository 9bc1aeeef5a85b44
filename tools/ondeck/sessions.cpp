#include "tools/ondeck/sessions.h"

namespace demo {
namespace {

Action step(std::string line) {
  return {Action::Kind::kStep, std::move(line), std::nullopt};
}
Action step(std::string line, Expected e) {
  return {Action::Kind::kStep, std::move(line), e};
}
Action skip() {
  return {Action::Kind::kSkip, "", std::nullopt};
}
Action skip(Expected e) {
  return {Action::Kind::kSkip, "", e};
}
Action update(Expected e) {
  return {Action::Kind::kUpdate, "", e};
}

std::vector<AppSession> makeSessions() {
  const std::string anghami = "com.anghami.anghami";
  auto a = [&](const char* title, const char* artist) { return Expected{anghami, title, artist}; };
  const std::string spotify = "com.spotify.client";
  auto s = [&](const char* title, const char* artist) { return Expected{spotify, title, artist}; };
  return {
      // Anghami tells of a change of current song or of shuffling; a skip
      // removes the song quietly, and the update brings the new one.
      {anghami,
       "Anghami",
       {
           step("enqueue \"Ya Habibi\" \"Rashed Al-Majed\""),
           step("enqueue \"Lamma Bada Yatathanna\" Fairuz"),
           step("enqueue Ahwak \"Abdel Halim Hafez\""),
           step("enqueue \"Enta Omri\" \"Umm Kulthum\""),
           step("play 0", a("Lamma Bada Yatathanna", "Fairuz")),
           step("next", a("Ahwak", "Abdel Halim Hafez")),
           // The current song moves down one place; the next one stays: nothing new.
           step("insert 0 \"Tamally Maak\" \"Amr Diab\""),
           step("shuffle on", a("Enta Omri", "Umm Kulthum")),
           step("shuffle off", a("Ahwak", "Abdel Halim Hafez")),
           skip(),
           update(a("Enta Omri", "Umm Kulthum")),
       }},
      // Spotify tells of every player state change; a skip removes the next
      // track, and the app's own state change brings the new one.
      {spotify,
       "Spotify",
       {
           step("enqueue \"Blue in Green\" \"Miles Davis\"", s("Blue in Green", "Miles Davis")),
           step("enqueue \"So What\" \"Miles Davis\""),
           step("enqueue \"Freddie Freeloader\" \"Miles Davis\""),
           step("enqueue \"All Blues\" \"Miles Davis\""),
           step("play 0", s("So What", "Miles Davis")),
           step("next", s("Freddie Freeloader", "Miles Davis")),
           step("enqueue \"Take Five\" \"The Dave Brubeck Quartet\""),
           // Freddie Freeloader goes; All Blues follows.
           skip(s("All Blues", "Miles Davis")),
           update(s("All Blues", "Miles Davis")),
       }},
  };
}

}  // namespace

const std::vector<AppSession>& builtInSessions() {
  static const std::vector<AppSession> sessions = makeSessions();
  return sessions;
}

const AppSession* findSession(const std::string& bundle) {
  for (const AppSession& s : builtInSessions()) {
    if (s.bundle == bundle) return &s;
  }
  return nullptr;
}

std::string appName(const std::string& bundle) {
  const AppSession* s = findSession(bundle);
  return s ? s->name : bundle;
}

}  // namespace demo
