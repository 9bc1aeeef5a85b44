#include "tools/ondeck-host/session.h"

#include <string>
#include <thread>

#include "dispatch/dispatch.h"
#include "hosts/kit/script.h"

namespace ondeck_host {
namespace {
// The step as the user wrote it, without surrounding spaces.
std::string trimmed(const std::string& line) {
  size_t first = line.find_first_not_of(" \t");
  size_t last = line.find_last_not_of(" \t\r");
  return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

// The next line of `in` into `line`, without its newline. False at the end
// of input, and when the line is longer than kMaxLineBytes (`tooLong` set):
// a step is a few words, and a file without newlines (/dev/zero) must not be
// read into memory for ever.
bool readLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  std::istream::sentry ok(in, true);
  if (!ok) return false;
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return !line.empty();
    }
    if (c == '\n') return true;
    if (line.size() == Session::kMaxLineBytes) {
      tooLong = true;
      return false;
    }
    line += static_cast<char>(c);
  }
}
}  // namespace

bool Session::run(std::istream& in) {
  std::string line;
  long number = 0;
  bool tooLong = false;
  while (readLine(in, line, tooLong)) {
    ++number;
    platform::Result<hosts::Step> parsed = hosts::parseStep(line);
    if (!parsed) {
      err_ << "ondeck-host: line " << number << ": " << parsed.error().reason << std::endl;
      continue;
    }
    const hosts::Step& step = *parsed;
    switch (step.kind) {
      case hosts::Step::Kind::kNothing:
        continue;
      case hosts::Step::Kind::kQuit:
        out_ << "done quit" << std::endl;
        return true;
      case hosts::Step::Kind::kWait:
        std::this_thread::sleep_for(step.wait);
        break;
      case hosts::Step::Kind::kShow: {
        std::string text;
        dispatch_sync(dispatch_get_main_queue(),
                      std::function<void()>([&] { text = hosts::describeQueue(app_); }));
        out_ << text;
        break;
      }
      default: {
        hosts::StepResult result = hosts::StepResult::done();
        // The app's own objects belong to its main thread.
        dispatch_sync(dispatch_get_main_queue(), std::function<void()>([&] {
                        result = hosts::runStep(app_, step, appSteps_);
                      }));
        if (!result) {
          err_ << "ondeck-host: line " << number << ": " << result.error().reason << std::endl;
          out_ << "failed " << trimmed(line) << std::endl;
          continue;
        }
        if (!result->empty()) out_ << *result << std::endl;
        break;
      }
    }
    out_ << "done " << trimmed(line) << std::endl;
  }
  if (tooLong) {
    err_ << "ondeck-host: line " << number + 1 << ": longer than " << kMaxLineBytes
         << " bytes; no step is, so the session stops here" << std::endl;
    return false;
  }
  return true;
}

}  // namespace ondeck_host
