// ondeck: the project's launcher.
//
//   ondeck demo [--app BUNDLE ...] [--out DIR]
#include <iostream>
#include <string>

#include "tools/ondeck/demo.h"
#include "tools/ondeck/sessions.h"

namespace {

const char kUsage[] =
    "usage: ondeck demo [--app BUNDLE ...] [--out DIR] [--programs DIR]\n"
    "       ondeck --help\n"
    "\n"
    "demo   Runs the product end to end: a private session bus (when none is set),\n"
    "       ondeck-receiver, and one simulated app per BUNDLE (default: all of them)\n"
    "       with the product injected. Plays a listening session on each (queue\n"
    "       changes, then a skip and an update asked for by the receiver), prints\n"
    "       what the receiver got, and exits 0 only when every expected upcoming\n"
    "       track arrived. Artwork and logs go to DIR (default: a new temporary\n"
    "       folder). The programs are looked for beside this one, or in --programs.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage << "\napps:";
    for (const demo::AppSession& s : demo::builtInSessions()) std::cout << " " << s.bundle;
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
    if ((arg == "--app" || arg == "--out" || arg == "--programs") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--app") options.apps.push_back(value);
      else if (arg == "--out") options.out = value;
      else options.programs = value;
      continue;
    }
    std::cerr << "ondeck demo: " << (arg.starts_with("--") ? "missing value or unknown option '"
                                                            : "unexpected argument '")
              << arg << "'\n"
              << kUsage;
    return 2;
  }
  return demo::runDemo(options, std::cout, std::cerr);
}
