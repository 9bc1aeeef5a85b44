// Reading the demo's sessions from an app's demo.session.
#include "hosts/kit/demo_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = hosts::DemoAction::Kind;

// A session as one line per action: "STEP => TITLE / SUBTITLE", "<skip>", ...
std::string outline(const std::vector<hosts::DemoSession>& sessions) {
  std::string out;
  for (const hosts::DemoSession& s : sessions) {
    // Sessions follow each other with no separator, as in "[playlist] | next[coordinator] |
    // previous"; a default session has an empty name and shows as "[]".
    out += "[" + s.variant + "]";
    for (const hosts::DemoAction& a : s.actions) {
      out += " | ";
      // Skip and update print fixed marks; any other action prints its step text as read, so
      // quotes in the script are still there.
      out += a.kind == Kind::kSkip ? "<skip>" : a.kind == Kind::kUpdate ? "<update>" : a.step;
      // An action has an expected track only if its line had an arrow, so this must be tested
      // before the fields are read.
      if (a.expects) {
        out += " => " + a.expects->title + " / " + a.expects->subtitle;
        // Artwork is expected unless the line ends in no-artwork, so only its absence is marked.
        if (!a.expects->artwork) out += " (no artwork)";
      }
    }
  }
  return out;
}

TEST(DemoScript, ReadsSessionsActionsAndExpectedTracks) {
  struct Row {
    const char* name;
    const char* text;
    const char* sessions;
  };
  // Quotes group words: an arrow inside them does not start the expected track. They stay in the
  // step text but are gone from the title, so the same line shows both "a => b" with quotes and a
  // => b without.
  const Row kCases[] = {
      {"one default session", "enqueue A B\nplay 0 => \"Blue in Green\" \"Miles Davis\"\n",
       "[] | enqueue A B | play 0 => Blue in Green / Miles Davis"},
      {"comments, blank lines and spaces", "# intro\n\n  next   =>  T  S  \n",
       "[] | next => T / S"},
      {"receiver actions", "ondeck-post skip\nondeck-post update => T S\n",
       "[] | <skip> | <update> => T / S"},
      {"an arrow inside quotes is a title", "enqueue \"a => b\" C => \"a => b\" C\n",
       "[] | enqueue \"a => b\" C => a => b / C"},
      {"variants", "session playlist\nnext\nsession coordinator\nprevious\n",
       "[playlist] | next[coordinator] | previous"},
      {"default then a variant", "next\nsession short\nprevious\n", "[] | next[short] | previous"},
      {"without artwork", "next => T S no-artwork\n", "[] | next => T / S (no artwork)"},
      {"an app's own step", "catalog off\n", "[] | catalog off"},
      {"no newline at the end", "next", "[] | next"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    platform::Result<std::vector<hosts::DemoSession>> script = hosts::readDemoScript(row.text);
    // Stops the test here on a failed read, because the next line takes the value out of the
    // result.
    ASSERT_TRUE(script) << script.error().reason;
    EXPECT_EQ(outline(*script), row.sessions);
  }
}

TEST(DemoScript, SaysWhichLineIsWrong) {
  struct Row {
    const char* name;
    const char* text;
    const char* error;
  };
  const Row kCases[] = {
      {"a bad step", "next\nplay x\n", "line 2: 'x' is not a number; usage: play N"},
      {"a track without subtitle", "next => T\n",
       "line 1: usage: ... => TITLE SUBTITLE [no-artwork]"},
      {"a third word that is not no-artwork", "next => T S X\n",
       "line 1: usage: ... => TITLE SUBTITLE [no-artwork]"},
      {"an arrow with no action", "# x\n=> T S\n", "line 2: '=>' follows an action"},
      {"an unknown receiver action", "ondeck-post stop\n",
       "line 1: usage: ondeck-post skip|update"},
      {"a session line with a track", "session a => T S\n", "line 1: a session brings no track"},
      {"two variants", "session a b\n", "line 1: usage: session [VARIANT]"},
      {"an empty session", "session a\nsession b\nnext\n", "line 3: a session with no action"},
      {"nothing at all", "# only words\n", "line 0: no action"},
      {"an open quote", "enqueue \"A B\n", "line 1: unterminated quote"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    platform::Result<std::vector<hosts::DemoSession>> script = hosts::readDemoScript(row.text);
    // The streamed outline is evaluated only when the assertion fails, which is when the script
    // did read and has sessions to show.
    ASSERT_FALSE(script) << outline(*script);
    EXPECT_EQ(script.error().reason, row.error);
  }
}

}  // namespace
