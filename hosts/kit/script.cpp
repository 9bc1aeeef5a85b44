#include "hosts/kit/script.h"

#include <charconv>
#include <map>

namespace hosts {

std::vector<std::string> splitWords(std::string_view line, std::string* error) {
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
        if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) d = line[i++];
        word += d;
      }
      if (!closed) {
        *error = "unterminated quote";
        return {};
      }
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

namespace {

bool parseNumber(const std::string& word, long* out) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, *out);
  return ec == std::errc() && ptr == end && !word.empty();
}

struct Shape {
  Step::Kind kind;
  int numbers;  // leading integer arguments
  bool track;   // then TITLE ARTIST
  const char* usage;
};

const std::map<std::string, Shape, std::less<>>& shapes() {
  static const std::map<std::string, Shape, std::less<>> kShapes = {
      {"enqueue", {Step::Kind::kEnqueue, 0, true, "enqueue TITLE ARTIST"}},
      {"insert", {Step::Kind::kInsert, 1, true, "insert N TITLE ARTIST"}},
      {"upnext", {Step::Kind::kQueueNext, 0, true, "upnext TITLE ARTIST"}},
      {"play", {Step::Kind::kPlay, 1, false, "play N"}},
      {"next", {Step::Kind::kNext, 0, false, "next"}},
      {"previous", {Step::Kind::kPrevious, 0, false, "previous"}},
      {"move", {Step::Kind::kMove, 2, false, "move A B"}},
      {"remove", {Step::Kind::kRemove, 1, false, "remove N"}},
      {"shuffle", {Step::Kind::kShuffle, 0, false, "shuffle on|off"}},
      {"artwork", {Step::Kind::kArtwork, 0, false, "artwork ok|fail|never"}},
      {"wait", {Step::Kind::kWait, 1, false, "wait MS"}},
      {"show", {Step::Kind::kShow, 0, false, "show"}},
      {"quit", {Step::Kind::kQuit, 0, false, "quit"}},
  };
  return kShapes;
}

}  // namespace

namespace {
ParsedStep parseWords(std::string_view line) {
  ParsedStep out;
  std::string error;
  std::vector<std::string> words = splitWords(line, &error);
  if (!error.empty()) {
    out.error = error;
    return out;
  }
  if (words.empty() || words[0].starts_with("#")) return out;

  auto it = shapes().find(words[0]);
  if (it == shapes().end()) {
    out.error = "unknown step '" + words[0] + "'";
    return out;
  }
  const Shape& shape = it->second;
  auto usage = [&] { return std::string("usage: ") + shape.usage; };
  size_t wanted = 1 + static_cast<size_t>(shape.numbers) + (shape.track ? 2 : 0);
  bool isSwitch = shape.kind == Step::Kind::kShuffle || shape.kind == Step::Kind::kArtwork;
  if (isSwitch) wanted = 2;
  if (words.size() != wanted) {
    out.error = usage();
    return out;
  }
  Step& step = out.step;
  step.kind = shape.kind;
  long numbers[2] = {0, 0};
  for (int n = 0; n < shape.numbers; ++n) {
    if (!parseNumber(words[1 + n], &numbers[n])) {
      out.error = "'" + words[1 + n] + "' is not a number; " + usage();
      return out;
    }
  }
  step.first = numbers[0];
  step.second = numbers[1];
  if (shape.track) {
    step.track = TrackInfo{words[1 + shape.numbers], words[2 + shape.numbers]};
  }
  if (shape.kind == Step::Kind::kShuffle) {
    if (words[1] != "on" && words[1] != "off") out.error = usage();
    step.on = words[1] == "on";
  }
  if (shape.kind == Step::Kind::kArtwork) {
    if (words[1] == "ok")
      step.artwork = ArtworkMode::kOk;
    else if (words[1] == "fail")
      step.artwork = ArtworkMode::kFail;
    else if (words[1] == "never")
      step.artwork = ArtworkMode::kNever;
    else
      out.error = usage();
  }
  if (shape.kind == Step::Kind::kWait) {
    if (step.first < 0) out.error = "wait: a time cannot be negative";
    step.wait = std::chrono::milliseconds(step.first);
  }
  return out;
}
}  // namespace

ParsedStep parseStep(std::string_view line) {
  ParsedStep out = parseWords(line);
  if (!out.error.empty()) out.step = Step{};  // a line with an error does nothing
  return out;
}

StepResult runStep(HostApp& app, const Step& step) {
  switch (step.kind) {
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

std::string describeQueue(const HostApp& app) {
  std::string out;
  std::vector<TrackInfo> tracks = app.queue();
  long current = app.currentIndex();
  if (tracks.empty()) return "(the queue is empty)\n";
  for (size_t i = 0; i < tracks.size(); ++i) {
    out += static_cast<long>(i) == current ? "> " : "  ";
    out += std::to_string(i) + ". " + tracks[i].title + " - " + tracks[i].artist + "\n";
  }
  return out;
}

}  // namespace hosts
