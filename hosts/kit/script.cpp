/*
 * Turns one line of text into a Step and carries that step out on a HostApp. parseStep splits the
 * line with splitWords and looks its first word up in the table of shapes(), whose entry decides
 * how many words and numbers must follow. A word the table lacks becomes kAppStep, which runStep
 * later looks for by name among the app's own steps. The other kinds map to one HostApp call,
 * except wait, show and quit, which runStep reports as done without effect, so its caller must act
 * on them. The help text is built from the same table.
 */
#include "hosts/kit/script.h"

#include <cerrno>
#include <charconv>
#include <map>
#include <sstream>

#include "uikit/UIScreen.h"

namespace hosts {

// Only a quote at the start of a word opens quoted text. So ab"c keeps its quote as an ordinary
// character, "a b"c gives the two words a b and c, and "" gives one empty word.
platform::Result<std::vector<std::string>> splitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    std::string word;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // The escaped character is taken here, after the test for a closing quote, so it cannot
        // end the word. A backslash before any other character stays in the word as typed.
        if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) d = line[i++];
        word += d;
      }
      if (!closed) return platform::Error{EINVAL, "unterminated quote"};
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
             line[i] != '\n') {
        word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

// from_chars accepts neither leading blanks nor a plus sign. For 12abc the result is false
// although 12 has already been written to *out, so use *out only after true.
bool parseNumber(const std::string& word, long* out) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, *out);
  return ec == std::errc() && ptr == end && !word.empty();
}

bool parseOnOff(const std::string& word, bool* out) {
  if (word != "on" && word != "off") return false;
  *out = word == "on";
  return true;
}

bool parseDecimal(const std::string& word, double* out) {
  std::istringstream in(word);
  double value = 0;
  in >> value;
  // Reading stops at the first character that cannot belong to the number, so 42.5 reaches the end
  // of the word while 42.5x leaves the x and is refused.
  if (!in || !in.eof()) return false;
  *out = value;
  return true;
}

StepResult runScaleStep(HostApp&, const std::vector<std::string>& args) {
  double scale = 0;
  if (args.size() != 1 || !parseDecimal(args[0], &scale) || !(scale > 0 && scale <= 10))
    return StepResult::failed("scale: give the screen's scale, a number above 0 (scale 3)");
  UIScreen::main()->setScale(scale);
  return StepResult::done();
}

namespace {

// The pattern that parseStep checks a common step's words against: the name, then the integers,
// then title and artist when track is set.
struct Shape {
  Step::Kind kind;
  // At most 2, the size of the array parseStep reads them into.
  int numbers;  // leading integer arguments
  bool track;   // then TITLE ARTIST
  const char* usage;
  const char* help;
};

// Built on the first call and constant afterwards. A new entry also needs a case in runStep and a
// place in the list of commonStepsHelp.
const std::map<std::string, Shape, std::less<>>& shapes() {
  static const std::map<std::string, Shape, std::less<>> kShapes = {
      {"enqueue",
       {Step::Kind::kEnqueue, 0, true, "enqueue TITLE ARTIST",
        "add a track at the end of the queue"}},
      {"insert", {Step::Kind::kInsert, 1, true, "insert N TITLE ARTIST", "add a track at index N"}},
      {"upnext",
       {Step::Kind::kQueueNext, 0, true, "upnext TITLE ARTIST",
        "add to the up-next queue (apps that have one)"}},
      {"play",
       {Step::Kind::kPlay, 1, false, "play N", "make the track at index N the current one"}},
      {"next", {Step::Kind::kNext, 0, false, "next", "the current track advances by one"}},
      {"previous",
       {Step::Kind::kPrevious, 0, false, "previous", "the current track goes back by one"}},
      {"move", {Step::Kind::kMove, 2, false, "move A B", "move the track at index A to index B"}},
      {"remove", {Step::Kind::kRemove, 1, false, "remove N", "remove the track at index N"}},
      {"shuffle", {Step::Kind::kShuffle, 0, false, "shuffle on|off", "shuffle the queue, or stop"}},
      {"artwork",
       {Step::Kind::kArtwork, 0, false, "artwork ok|nil|fail|never",
        "what the app's image loader does from now on (nil: succeeds with no picture)"}},
      {"wait", {Step::Kind::kWait, 1, false, "wait MS", "pause the session"}},
      {"show", {Step::Kind::kShow, 0, false, "show", "print the queue"}},
      {"quit", {Step::Kind::kQuit, 0, false, "quit", "end the session"}},
  };
  return kShapes;
}

}  // namespace

platform::Result<Step> parseStep(std::string_view line) {
  platform::Result<std::vector<std::string>> split = splitWords(line);
  if (!split) return split.error();
  std::vector<std::string>& words = *split;
  Step step;
  if (words.empty() || words[0].starts_with("#")) return step;

  // Common names are looked up first, so an app's own step with one of these names would not be
  // reached through this parser.
  auto it = shapes().find(words[0]);
  if (it == shapes().end()) {
    // Not a common step: the app's own, or one it does not have (runStep says which).
    step.kind = Step::Kind::kAppStep;
    step.words = std::move(words);
    return step;
  }
  const Shape& shape = it->second;
  auto usage = [&] { return platform::Error{EINVAL, std::string("usage: ") + shape.usage}; };
  // The count includes the step's name: insert needs 1 + 1 + 2 = 4 words, move 1 + 2 = 3, next
  // just 1.
  size_t wanted = 1 + static_cast<size_t>(shape.numbers) + (shape.track ? 2 : 0);
  bool isSwitch = shape.kind == Step::Kind::kShuffle || shape.kind == Step::Kind::kArtwork;
  // The table counts no argument for shuffle and artwork, whose single word is checked further
  // down.
  if (isSwitch) wanted = 2;
  if (words.size() != wanted) return usage();
  step.kind = shape.kind;
  long numbers[2] = {0, 0};
  for (int n = 0; n < shape.numbers; ++n) {
    if (!parseNumber(words[1 + n], &numbers[n])) {
      return platform::Error{EINVAL, "'" + words[1 + n] + "' is not a number; " + usage().reason};
    }
  }
  // Indexes are not checked against the queue here: play 99 parses, and runStep hands 99 to the
  // app's method, which has to judge it.
  step.first = numbers[0];
  step.second = numbers[1];
  if (shape.track) {
    // Title and artist follow the integers: words 1 and 2 for enqueue, 2 and 3 for insert. The
    // count check above makes these indexes valid.
    step.track = TrackInfo{words[1 + shape.numbers], words[2 + shape.numbers]};
  }
  if (shape.kind == Step::Kind::kShuffle) {
    if (words[1] != "on" && words[1] != "off") return usage();
    step.on = words[1] == "on";
  }
  if (shape.kind == Step::Kind::kArtwork) {
    if (words[1] == "ok")
      step.artwork = ArtworkMode::kOk;
    else if (words[1] == "nil")
      step.artwork = ArtworkMode::kNil;
    else if (words[1] == "fail")
      step.artwork = ArtworkMode::kFail;
    else if (words[1] == "never")
      step.artwork = ArtworkMode::kNever;
    else
      return usage();
  }
  if (shape.kind == Step::Kind::kWait) {
    if (step.first < 0) return platform::Error{EINVAL, "wait: a time cannot be negative"};
    step.wait = std::chrono::milliseconds(step.first);
  }
  return step;
}

StepResult runStep(HostApp& app, const Step& step, std::span<const AppStep> appSteps) {
  switch (step.kind) {
    case Step::Kind::kAppStep: {
      // front() needs at least one word; parseStep sets this kind only for a non-empty line, and a
      // Step built by hand must keep to that.
      const std::string& name = step.words.front();
      for (const AppStep& own : appSteps) {
        if (name == own.name) {
          // The name is left out, so args[0] is the step's first argument, as runScaleStep
          // expects.
          return own.run(app, std::vector<std::string>(step.words.begin() + 1, step.words.end()));
        }
      }
      return StepResult::failed("unknown step '" + name +
                                "': this app has no such step (see --help)");
    }
    case Step::Kind::kEnqueue:
      return app.enqueue(step.track);
    case Step::Kind::kInsert:
      return app.insert(step.first, step.track);
    case Step::Kind::kQueueNext:
      return app.queueNext(step.track);
    case Step::Kind::kPlay:
      return app.play(step.first);
    case Step::Kind::kNext:
      return app.next();
    case Step::Kind::kPrevious:
      return app.previous();
    case Step::Kind::kMove:
      return app.move(step.first, step.second);
    case Step::Kind::kRemove:
      return app.remove(step.first);
    case Step::Kind::kShuffle:
      return app.shuffle(step.on);
    case Step::Kind::kArtwork:
      app.setArtworkMode(step.artwork);
      return StepResult::done();
    case Step::Kind::kNothing:
    case Step::Kind::kWait:
    case Step::Kind::kShow:
    case Step::Kind::kQuit:
      return StepResult::done();
  }
  return StepResult::done();
}

namespace {
std::string helpLine(const std::string& usage, const std::string& help) {
  std::string line = "  " + usage;
  // Help starts at the same column for usages shorter than 28 characters: play N has 6 and gets 22
  // spaces. Longer ones get two spaces.
  line += usage.size() < 28 ? std::string(28 - usage.size(), ' ') : std::string("  ");
  return line + help + "\n";
}
}  // namespace

std::string commonStepsHelp() {
  // In the order a user meets them, not the map's.
  static const char* const kOrder[] = {"enqueue",  "insert", "upnext", "play",    "next",
                                       "previous", "move",   "remove", "shuffle", "artwork",
                                       "wait",     "show",   "quit"};
  std::string out;
  for (const char* name : kOrder) {
    // The result of find is used unchecked, so each name in kOrder must be a key of shapes().
    const Shape& shape = shapes().find(name)->second;
    out += helpLine(shape.usage, shape.help);
  }
  return out;
}

std::string appStepsHelp(std::span<const AppStep> appSteps) {
  std::string out;
  for (const AppStep& s : appSteps) out += helpLine(s.usage, s.help);
  return out;
}

std::string describeQueue(const HostApp& app) {
  std::string out;
  std::vector<TrackInfo> tracks = app.queue();
  long current = app.currentIndex();
  if (tracks.empty()) return "(the queue is empty)\n";
  for (size_t i = 0; i < tracks.size(); ++i) {
    // A current index of -1 equals no i, so then no line is marked.
    out += static_cast<long>(i) == current ? "> " : "  ";
    out += std::to_string(i) + ". " + tracks[i].title + " - " + tracks[i].artist + "\n";
  }
  return out;
}

}  // namespace hosts
