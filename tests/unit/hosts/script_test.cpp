#include "hosts/kit/script.h"

#include <gtest/gtest.h>

#include "uikit/UIScreen.h"

namespace {

using hosts::ArtworkMode;
using Kind = hosts::Step::Kind;

TEST(Script, ReadsEveryStep) {
  struct Row {
    const char* name;
    const char* line;
    Kind kind;
    long first = 0;   // index, or a move's source
    long second = 0;  // a move's destination
    const char* title = "";
    const char* artist = "";
    bool on = false;
    ArtworkMode artwork = ArtworkMode::kOk;
    long waitMs = 0;
  };
  const Row kCases[] = {
      // Queue additions; words with spaces are quoted.
      {"enqueue", "enqueue Intro Band", Kind::kEnqueue, 0, 0, "Intro", "Band"},
      {"enqueue quoted", "enqueue \"Blue in Green\" \"Miles Davis\"", Kind::kEnqueue, 0, 0,
       "Blue in Green", "Miles Davis"},
      {"escaped quote", R"(enqueue "Say \"Hi\"" "A\\B")", Kind::kEnqueue, 0, 0, "Say \"Hi\"",
       "A\\B"},
      {"empty quoted word", "enqueue \"\" Artist", Kind::kEnqueue, 0, 0, "", "Artist"},
      {"insert", "insert 2 Song Artist", Kind::kInsert, 2, 0, "Song", "Artist"},
      {"upnext", "upnext Song Artist", Kind::kQueueNext, 0, 0, "Song", "Artist"},
      // Moving through the queue.
      {"play", "play 3", Kind::kPlay, 3},
      {"play negative reaches the app", "play -1", Kind::kPlay, -1},
      {"next", "next", Kind::kNext},
      {"previous", "  previous  ", Kind::kPrevious},
      {"move", "move 4 0", Kind::kMove, 4, 0},
      {"remove", "remove 1", Kind::kRemove, 1},
      // Switches.
      {"shuffle on", "shuffle on", Kind::kShuffle, 0, 0, "", "", true},
      {"shuffle off", "shuffle off", Kind::kShuffle, 0, 0, "", "", false},
      {"artwork fail", "artwork fail", Kind::kArtwork, 0, 0, "", "", false, ArtworkMode::kFail},
      {"artwork never", "artwork never", Kind::kArtwork, 0, 0, "", "", false, ArtworkMode::kNever},
      {"artwork ok", "artwork ok", Kind::kArtwork, 0, 0, "", "", false, ArtworkMode::kOk},
      {"artwork nil", "artwork nil", Kind::kArtwork, 0, 0, "", "", false, ArtworkMode::kNil},
      // The session's own steps.
      {"wait", "wait 250", Kind::kWait, 250, 0, "", "", false, ArtworkMode::kOk, 250},
      {"show", "show", Kind::kShow},
      {"quit", "quit\r", Kind::kQuit},
      {"empty line", "", Kind::kNothing},
      {"blank line", " \t ", Kind::kNothing},
      {"comment", "# enqueue A B", Kind::kNothing},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    platform::Result<hosts::Step> p = hosts::parseStep(row.line);
    ASSERT_TRUE(p) << p.error().reason;
    EXPECT_EQ(p->kind, row.kind);
    EXPECT_EQ(p->first, row.first);
    EXPECT_EQ(p->second, row.second);
    EXPECT_EQ(p->track.title, row.title);
    EXPECT_EQ(p->track.artist, row.artist);
    EXPECT_EQ(p->on, row.on);
    EXPECT_EQ(p->artwork, row.artwork);
    EXPECT_EQ(p->wait.count(), row.waitMs);
  }
}

TEST(Script, ExplainsWhatIsWrongWithALine) {
  struct Row {
    const char* name;
    const char* line;
    const char* error;  // exactly what the user is told
  };
  const Row kCases[] = {
      {"missing artist", "enqueue Title", "usage: enqueue TITLE ARTIST"},
      {"extra word", "next now", "usage: next"},
      {"too many words unquoted", "enqueue Blue in Green Miles", "usage: enqueue TITLE ARTIST"},
      {"index not a number", "play two", "'two' is not a number; usage: play N"},
      {"index with junk", "remove 3x", "'3x' is not a number; usage: remove N"},
      {"move needs two", "move 1", "usage: move A B"},
      {"insert index", "insert x Song Artist", "'x' is not a number; usage: insert N TITLE ARTIST"},
      {"shuffle value", "shuffle maybe", "usage: shuffle on|off"},
      {"shuffle missing", "shuffle", "usage: shuffle on|off"},
      {"artwork value", "artwork slow", "usage: artwork ok|nil|fail|never"},
      {"wait negative", "wait -5", "wait: a time cannot be negative"},
      {"wait not a number", "wait soon", "'soon' is not a number; usage: wait MS"},
      {"unterminated quote", "enqueue \"Blue Miles", "unterminated quote"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.name);
    platform::Result<hosts::Step> p = hosts::parseStep(row.line);
    ASSERT_FALSE(p) << "a line with an error does nothing";
    EXPECT_EQ(p.error().reason, row.error);
  }
}

// A driver that records what it was asked, to check that each step reaches
// the right action with its arguments.
class RecordingApp : public hosts::HostApp {
 public:
  // One entry for each call that went through note, in order of arrival.
  std::vector<std::string> calls;
  std::string bundleIdentifier() const override { return "test.app"; }
  void launch() override {}
  // Only the title is logged, so the expected lists below never show the artist.
  hosts::StepResult enqueue(const hosts::TrackInfo& t) override {
    return note("enqueue " + t.title);
  }
  hosts::StepResult insert(long i, const hosts::TrackInfo& t) override {
    return note("insert " + std::to_string(i) + " " + t.title);
  }
  hosts::StepResult play(long i) override { return note("play " + std::to_string(i)); }
  hosts::StepResult next() override { return note("next"); }
  // The one action here that refuses, giving the tests a failure to pass back; it leaves no entry
  // in calls.
  hosts::StepResult previous() override { return hosts::StepResult::failed("no previous"); }
  hosts::StepResult move(long a, long b) override {
    return note("move " + std::to_string(a) + " " + std::to_string(b));
  }
  hosts::StepResult remove(long i) override { return note("remove " + std::to_string(i)); }
  hosts::StepResult shuffle(bool on) override { return note(on ? "shuffle on" : "shuffle off"); }
  void setArtworkMode(hosts::ArtworkMode m) override {
    // Logs the mode as its number in the enum. The expected "artwork 2" for kNever therefore
    // depends on the order of the enumerators.
    note("artwork " + std::to_string(static_cast<int>(m)));
  }
  // A fixed queue that the recorded calls do not change, so with the current index of 1 the
  // description is the same whatever ran before.
  std::vector<hosts::TrackInfo> queue() const override { return {{"A", "X"}, {"B", "Y"}}; }
  long currentIndex() const override { return 1; }

 private:
  hosts::StepResult note(std::string s) {
    calls.push_back(std::move(s));
    return hosts::StepResult::done();
  }
};

TEST(Script, CarriesOutEachStepThroughTheDriver) {
  RecordingApp app;
  const char* kLines[] = {"enqueue A X", "insert 1 B Y", "play 0",     "next",
                          "move 1 0",    "remove 1",     "shuffle on", "artwork never"};
  for (const char* line : kLines) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(hosts::runStep(app, hosts::parseStep(line).value()));
  }
  EXPECT_EQ(app.calls,
            (std::vector<std::string>{"enqueue A", "insert 1 B", "play 0", "next", "move 1 0",
                                      "remove 1", "shuffle on", "artwork 2"}));
}

TEST(Script, PassesBackWhatTheAppCouldNotDo) {
  RecordingApp app;
  hosts::StepResult previous = hosts::runStep(app, hosts::parseStep("previous").value());
  EXPECT_FALSE(previous);
  EXPECT_EQ(previous.error().reason, "no previous");
  hosts::StepResult upnext = hosts::runStep(app, hosts::parseStep("upnext A B").value());
  EXPECT_FALSE(upnext) << "an app without an up-next queue says so";
  EXPECT_EQ(upnext.error().reason, "upnext: this app has no separate up-next queue");
}

// A step of the recording app's own: "rewind N".
hosts::StepResult rewind(hosts::HostApp& app, const std::vector<std::string>& args) {
  long by = 0;
  // args holds the words after the step's name: for "rewind 3" it is just "3", so exactly one is
  // expected.
  if (args.size() != 1 || !hosts::parseNumber(args[0], &by)) {
    return hosts::StepResult::failed("usage: rewind N");
  }
  // The cast holds because these tests only ever pass a RecordingApp. Going through enqueue leaves
  // "enqueue rewound 3" in the log as proof that the handler ran.
  return static_cast<RecordingApp&>(app).enqueue({"rewound " + args[0], ""});
}
// The step's word, its usage, its help text and the function that carries it out.
const hosts::AppStep kOwnSteps[] = {{"rewind", "rewind N", "goes back N tracks", &rewind}};

TEST(Script, HandsAStepOfTheAppsOwnToItAndRefusesOneItDoesNotHave) {
  RecordingApp app;
  struct Row {
    const char* line;
    bool ok;
    const char* message;  // what the user is told when it fails
  };
  const Row kCases[] = {
      {"rewind 3", true, ""},
      {"rewind x", false, "usage: rewind N"},
      {"fastforward 2", false,
       "unknown step 'fastforward': this app has no such step (see --help)"},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.line);
    platform::Result<hosts::Step> p = hosts::parseStep(row.line);
    ASSERT_TRUE(p) << "parsed, to be carried out by the app";
    hosts::StepResult r = hosts::runStep(app, *p, kOwnSteps);
    EXPECT_EQ(r.ok(), row.ok);
    EXPECT_EQ(r ? std::string() : r.error().reason, row.message);
  }
  EXPECT_EQ(app.calls, (std::vector<std::string>{"enqueue rewound 3"}));
  // Without steps of its own, the app has none of them.
  EXPECT_FALSE(hosts::runStep(app, hosts::parseStep("rewind 3").value()));
  EXPECT_EQ(hosts::appStepsHelp(kOwnSteps), "  rewind N                    goes back N tracks\n");
}

TEST(Script, TheScaleStepSetsTheMainScreensScaleOrSaysWhatItTakes) {
  RecordingApp app;
  const hosts::AppStep kSteps[] = {hosts::kScaleStep};
  struct Row {
    const char* line;
    double scale;  // the main screen's scale after it (it starts at 2)
    bool ok;
  };
  const Row kCases[] = {
      {"scale 3", 3.0, true},    {"scale 1.5", 1.5, true}, {"scale 10", 10.0, true},
      {"scale 0", 2.0, false},   {"scale -1", 2.0, false}, {"scale 11", 2.0, false},
      {"scale two", 2.0, false}, {"scale 3x", 2.0, false}, {"scale", 2.0, false},
      {"scale 3 4", 2.0, false},
  };
  for (const Row& row : kCases) {
    SCOPED_TRACE(row.line);
    UIScreen::main()->setScale(UIScreen::kDefaultScale);
    hosts::StepResult r = hosts::runStep(app, hosts::parseStep(row.line).value(), kSteps);
    EXPECT_EQ(r.ok(), row.ok);
    EXPECT_EQ(r ? std::string() : r.error().reason,
              row.ok ? "" : "scale: give the screen's scale, a number above 0 (scale 3)");
    EXPECT_EQ(UIScreen::main()->scale(), row.scale);
  }
  UIScreen::main()->setScale(UIScreen::kDefaultScale);
}

TEST(Script, DescribesTheQueueWithTheCurrentTrackMarked) {
  RecordingApp app;
  // Numbering starts at 0, and the ">" replaces a blank so that the lines stay aligned.
  EXPECT_EQ(hosts::describeQueue(app), "  0. A - X\n> 1. B - Y\n");
}

}  // namespace
