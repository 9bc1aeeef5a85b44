// ondeck: the project's launcher.
//
//   ondeck demo [--app BUNDLE ...] [--out DIR]
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/ondeck/demo.h"
#include "tools/ondeck/sessions.h"

namespace {

const char kUsage[] =
    "usage: ondeck demo [--app BUNDLE ...] [--out DIR] [--wait SECONDS] [--programs DIR]\n"
    "       ondeck --help\n"
    "\n"
    "demo   Runs the product end to end: a private session bus (when none is set),\n"
    "       ondeck-receiver, and one simulated app per BUNDLE (default: all of them)\n"
    "       with the product injected. Plays a listening session on each (queue\n"
    "       changes, then a skip and an update asked for by the receiver), prints\n"
    "       what the receiver got, and exits 0 only when every expected upcoming\n"
    "       track arrived. Artwork and logs go to DIR (default: a new temporary\n"
    "       folder). Each expected track may take SECONDS to arrive (default 5).\n"
    "       The programs are looked for beside this one, or in --programs.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage << "\napps:";
    std::string last;
    for (const demo::AppSession& s : demo::builtInSessions()) {
      if (s.bundle != last) std::cout << " " << s.bundle;
      last = s.bundle;
    }
    std::cout << "\n";
    return 0;
  }
  if (command != "demo") {
    std::cerr << "ondeck: unknown command '" << command << "'\n" << kUsage;
    return 2;
  }
  demo::DemoOptions options;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if ((arg == "--app" || arg == "--out" || arg == "--programs" || arg == "--wait") &&
        i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--app") {
        options.apps.push_back(value);
      } else if (arg == "--out") {
        options.out = value;
      } else if (arg == "--programs") {
        options.programs = value;
      } else {
        char* end = nullptr;
        double secondsToWait = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end || !(secondsToWait > 0) || secondsToWait > 600) {
          std::cerr << "ondeck demo: --wait takes a number of seconds (more than 0, at most 600)\n";
          return 2;
        }
        options.trackWait = std::chrono::milliseconds(static_cast<long>(secondsToWait * 1000));
      }
      continue;
    }
    std::cerr << "ondeck demo: "
              << (arg.starts_with("--") ? "missing value or unknown option '"
                                        : "unexpected argument '")
              << arg << "'\n"
              << kUsage;
    return 2;
  }
  return demo::runDemo(options, std::cout, std::cerr);
}
