// What `ondeck demo` reads from the receiver and prints, and its built-in sessions.
#include <gtest/gtest.h>

#include "hosts/apps.h"
#include "hosts/kit/demo_script.h"
#include "hosts/kit/script.h"
#include "tools/ondeck/sessions.h"
#include "tools/ondeck/timeline.h"

namespace {

using demo::Event;

TEST(DemoTimeline, ReadsTheReceiversReports) {
  struct Row {
    const char* name;
    const char* line;
    Event::Kind kind;
    const char* app;
    const char* title;     // nullptr: absent
    const char* subtitle;  // nullptr: absent
    bool artwork;
    // Stays 0 when the report has no artwork, just as the file stays empty.
    long long width;
    const char* file;
  };
  const Row kCases[] = {
      {"a full next track",
       R"({"event":"next","app":"com.spotify.client","title":"So What","subtitle":"Miles Davis",)"
       R"("artwork":{"bytes":900,"width":120,"height":120,"file":"/out/1.png"}})",
       Event::Kind::kNext, "com.spotify.client", "So What", "Miles Davis", true, 120, "/out/1.png"},
      {"without artwork", R"({"event":"next","app":"a.b","title":"T","subtitle":"S"})",
       Event::Kind::kNext, "a.b", "T", "S", false, 0, ""},
      {"without a subtitle", R"({"event":"next","app":"a.b","title":"T"})", Event::Kind::kNext,
       "a.b", "T", nullptr, false, 0, ""},
      {"escaped text", R"({"event":"next","app":"a.b","title":"Say \"Hi\" \u00e9"})",
       Event::Kind::kNext, "a.b", "Say \"Hi\" \xc3\xa9", nullptr, false, 0, ""},
      {"a title of the wrong type is absent", R"({"event":"next","app":"a.b","title":3})",
       Event::Kind::kNext, "a.b", nullptr, nullptr, false, 0, ""},
      {"the empty send", R"({"event":"none","app":"a.b"})", Event::Kind::kNone, "a.b", nullptr,
       nullptr, false, 0, ""},
      {"ready", R"({"event":"ready"})", Event::Kind::kReady, "", nullptr, nullptr, false, 0, ""},
      {"register", R"({"event":"register","app":"a.b"})", Event::Kind::kRegister, "a.b", nullptr,
       nullptr, false, 0, ""},
      {"an unknown event", R"({"event":"later"})", Event::Kind::kOther, "", nullptr, nullptr, false,
       0, ""},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    std::optional<Event> e = demo::parseEvent(row.line);
    // Must hold before the fields are read through the optional below.
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind, row.kind);
    EXPECT_EQ(e->app, row.app);
    // Absent and empty are different answers here. The test for nullptr also has to come first,
    // since a std::string cannot be made from a null pointer.
    EXPECT_EQ(e->title, row.title ? std::optional<std::string>(row.title) : std::nullopt);
    EXPECT_EQ(e->subtitle, row.subtitle ? std::optional<std::string>(row.subtitle) : std::nullopt);
    EXPECT_EQ(e->hasArtwork, row.artwork);
    EXPECT_EQ(e->artworkWidth, row.width);
    EXPECT_EQ(e->artworkFile, row.file);
  }
}

TEST(DemoTimeline, IgnoresLinesThatAreNotReports) {
  // Covers text that is not JSON, JSON that is cut off, and valid JSON whose outermost value is an
  // array, a string or a number: a report has to be an object.
  for (const char* line : {"", "ready", "{\"event\":", "[1,2]", "\"next\"", "42"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(demo::parseEvent(line).has_value());
  }
}

TEST(DemoTimeline, MatchesOnlyTheExpectedTrackOfTheExpectedApp) {
  // The fields are the app, title, subtitle and whether artwork is expected.
  demo::Expected want{"com.spotify.client", "So What", "Miles Davis", true};
  const char* full =
      R"({"event":"next","app":"com.spotify.client","title":"So What","subtitle":"Miles Davis",)"
      R"("artwork":{"bytes":1,"width":1,"height":1}})";
  struct Row {
    const char* name;
    const char* line;
    bool matches;
  };
  // The title row differs from the wanted track by the case of one letter, "So what" for "So
  // What", so titles are compared exactly. The last row shows that a report of nothing next does
  // not match even from the right app.
  const Row kCases[] = {
      {"the same", full, true},
      {"another app",
       R"({"event":"next","app":"com.anghami.anghami","title":"So What","subtitle":"Miles Davis","artwork":{}})",
       false},
      {"another title",
       R"({"event":"next","app":"com.spotify.client","title":"So what","subtitle":"Miles Davis","artwork":{}})",
       false},
      {"another subtitle",
       R"({"event":"next","app":"com.spotify.client","title":"So What","subtitle":"Bill Evans","artwork":{}})",
       false},
      {"no artwork",
       R"({"event":"next","app":"com.spotify.client","title":"So What","subtitle":"Miles Davis"})",
       false},
      {"the empty send", R"({"event":"none","app":"com.spotify.client"})", false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    // The optional is used without a check, so every line in this table has to be one that
    // parseEvent reads.
    EXPECT_EQ(demo::parseEvent(row.line)->matches(want), row.matches);
  }
  // The report below is the one refused in the "no artwork" row; with artwork no longer expected
  // it matches.
  want.artwork = false;
  EXPECT_TRUE(
      demo::parseEvent(
          R"({"event":"next","app":"com.spotify.client","title":"So What","subtitle":"Miles Davis"})")
          ->matches(want))
      << "a track expected without artwork matches without it";
}

TEST(DemoTimeline, DescribesEachReportForPeople) {
  struct Row {
    const char* name;
    const char* line;
    const char* text;
  };
  // Optional parts drop out of the text: without a subtitle there is no "by", and a track is
  // called not skipable only when the report says so, since the rows lacking that key carry no
  // note. The artwork part is always there for a next track, either with size and file or as "[no
  // artwork]".
  const Row kCases[] = {
      {"next with artwork",
       R"({"event":"next","app":"a","title":"So What","subtitle":"Miles Davis","artwork":{"width":120,"height":120,"file":"/o/1.png"}})",
       "next up  \"So What\" by Miles Davis  [artwork 120x120, /o/1.png]"},
      {"next without artwork", R"({"event":"next","app":"a","title":"T"})",
       "next up  \"T\"  [no artwork]"},
      {"skipable", R"({"event":"next","app":"a","title":"T","skipable":false})",
       "next up  \"T\"  (not skipable)  [no artwork]"},
      {"nothing next", R"({"event":"none","app":"a"})", "nothing up next"},
      {"an error", R"({"event":"error","reason":"metadata is not a dictionary"})",
       "receiver refused a message: metadata is not a dictionary"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(demo::describe(*demo::parseEvent(row.line)), row.text);
  }
}

TEST(DemoSessions, EverySimulatedAppHasASessionMadeOfValidSteps) {
  // Starts from the known apps and not from the sessions, so that an app for which no session was
  // made is noticed.
  for (const hosts::AppInfo& app : hosts::knownApps()) {
    SCOPED_TRACE(app.bundleIdentifier);
    EXPECT_TRUE(hosts::readDemoScript(app.host.demo)) << "its demo.session reads";
    EXPECT_EQ(demo::appName(app.bundleIdentifier), app.name);
    // Counts the sessions that belong to this app. Without the final check on it, an app with none
    // would pass, because the loop body would not run.
    int sessions = 0;
    for (const demo::AppSession& session : demo::builtInSessions()) {
      // The built-in sessions of all apps are in one list, so those of the others are passed over
      // here.
      if (session.bundle != app.bundleIdentifier) continue;
      SCOPED_TRACE(session.title());
      ++sessions;
      EXPECT_EQ(session.name, app.name);
      EXPECT_NE(app.variant(session.variant), nullptr) << "a variant the app has";
      bool updates = false;
      int expected = 0;
      for (const hosts::DemoAction& action : session.actions) {
        SCOPED_TRACE(action.step);
        // Skip and update are requests to the receiver and have no step text for the app to parse.
        if (action.kind == hosts::DemoAction::Kind::kStep) {
          platform::Result<hosts::Step> p = hosts::parseStep(action.step);
          ASSERT_TRUE(p) << p.error().reason;
          // A step can parse well and still be kNothing, so success alone does not show that the
          // action does something.
          EXPECT_NE(p->kind, hosts::Step::Kind::kNothing);
          if (p->kind == hosts::Step::Kind::kAppStep) {
            // parseStep gets only the text and cannot know which app it is for, so the first word
            // is looked up among this app's own steps.
            EXPECT_NE(app.step(p->words.front()), nullptr) << "a step of this app";
          }
        }
        // Gathers over the whole session: one update among its actions is enough.
        updates |= action.kind == hosts::DemoAction::Kind::kUpdate;
        if (action.expects) ++expected;
      }
      EXPECT_TRUE(updates) << "the session asks for an update";
      EXPECT_GT(expected, 0);
    }
    EXPECT_GT(sessions, 0);
  }
}

}  // namespace
