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
}  // namespace

void Session::run(std::istream& in) {
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    ++number;
    hosts::ParsedStep parsed = hosts::parseStep(line);
    if (!parsed.error.empty()) {
      err_ << "ondeck-host: line " << number << ": " << parsed.error << std::endl;
      continue;
    }
    const hosts::Step& step = parsed.step;
    switch (step.kind) {
      case hosts::Step::Kind::kNothing:
        continue;
      case hosts::Step::Kind::kQuit:
        out_ << "done quit" << std::endl;
        return;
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
        hosts::StepResult result;
        // The app's own objects belong to its main thread.
        dispatch_sync(dispatch_get_main_queue(), std::function<void()>([&] {
                        result = hosts::runStep(app_, step, appSteps_);
                      }));
        if (!result) {
          err_ << "ondeck-host: line " << number << ": " << result.message << std::endl;
          out_ << "failed " << trimmed(line) << std::endl;
          continue;
        }
        if (!result.output.empty()) out_ << result.output << std::endl;
        break;
      }
    }
    out_ << "done " << trimmed(line) << std::endl;
  }
}

}  // namespace ondeck_host
