// ondeck: the project's launcher.
//
//   ondeck demo [--app BUNDLE ...] [--out DIR] [--serve [--http [ADDR:]PORT]]
#include <chrono>
#include <iostream>
#include <string>

#include "tools/cli/cli.h"
#include "tools/ondeck/demo.h"
#include "tools/ondeck/sessions.h"

namespace {

const char kUsage[] =
    "usage: ondeck demo [--app BUNDLE ...] [--out DIR] [--wait SECONDS] [--programs DIR]\n"
    "                   [--serve [--http [ADDR:]PORT]]\n"
    "       ondeck --help | --version\n";

// The default of 5 seconds stated here is set in DemoOptions::trackWait; change the two together.
const char kDescription[] =
    "demo   Runs the product end to end: a private session bus (when none is set),\n"
    "       ondeck-receiver, and one simulated app per BUNDLE (default: all of them)\n"
    "       with the product injected. Plays a listening session on each (queue\n"
    "       changes, then a skip and an update asked for by the receiver), prints\n"
    "       what the receiver got, and exits 0 only when every expected upcoming\n"
    "       track arrived. Artwork and logs go to DIR (default: a new temporary\n"
    "       folder). Each expected track may take SECONDS to arrive (default 5).\n"
    "       The programs are looked for beside this one, or in --programs.\n"
    "       With --serve the receiver also serves its live web view, and the apps\n"
    "       keep running after their sessions until Ctrl-C; the demo prints the\n"
    "       page's address, and what the apps send as you press Skip or Send again.";

// The apps that have a demo session, once each.
std::string sessionApps() {
  // Compares with the previous bundle only, which is enough as long as an app's sessions are
  // neighbours: A, A, B becomes "apps: A B".
  std::string apps = "apps:";
  std::string last;
  for (const demo::AppSession& s : demo::builtInSessions()) {
    if (s.bundle != last) apps += " " + s.bundle;
    last = s.bundle;
  }
  return apps;
}

}  // namespace

// The options are bound to the fields of `options`, which hold their defaults until cli::parse()
// has run; the checks that read them must therefore come after it.
int main(int argc, char** argv) {
  CLI::App app("", "ondeck");
  cli::setUp(app, kUsage, kDescription, sessionApps());
  demo::DemoOptions options;
  CLI::App* demoCommand = app.add_subcommand("demo", "run the product end to end");
  demoCommand->add_option("--app", options.apps, "an app to run (again for more)")
      ->type_name("BUNDLE");
  demoCommand->add_option("--out", options.out, "where artwork and logs go")->type_name("DIR");
  double wait = 0;
  demoCommand->add_option("--wait", wait, "how long an expected track may take (default 5)")
      ->type_name("SECONDS")
      ->check(cli::seconds(600));
  demoCommand->add_option("--programs", options.programs, "where the programs are")
      ->type_name("DIR");
  demoCommand->add_flag("--serve", options.serve,
                        "serve the web view and keep the apps running until Ctrl-C");
  demoCommand
      ->add_option("--http", options.http,
                   "where --serve listens (default: a free port on 127.0.0.1)")
      ->type_name("[ADDR:]PORT");

  if (argc < 2) {
    std::cerr << kUsage << "(see ondeck --help)\n";
    return cli::kBadArguments;
  }
  // The first word is checked by hand before parsing, so that "help" works without dashes and an
  // unknown command is named in the message. Words that begin with a dash are left to the parser.
  std::string command = argv[1];
  if (command == "help") {
    std::cout << app.help();
    return 0;
  }
  if (command[0] != '-' && command != "demo") cli::fail(app, "unknown command '" + command + "'");
  if (std::optional<int> status = cli::parse(app, argc, argv)) return *status;
  if (!demoCommand->parsed()) cli::fail(app, "a command is needed");
  // Turns seconds into whole milliseconds, so 2.5 becomes 2500 and anything finer is cut off. Zero
  // means that no wait was given, and the default of 5000 stays.
  if (wait > 0) {
    options.trackWait = std::chrono::milliseconds(static_cast<long>(wait * 1000));
  }
  // Telling whether --http was given rests on its default, so an explicit "--http 0" passes
  // without --serve.
  if (options.http != "0" && !options.serve) cli::fail(app, "--http goes with --serve");
  return demo::runDemo(options, std::cout, std::cerr);
}
