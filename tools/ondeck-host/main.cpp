// ondeck-host: runs one simulated app with the injected libraries loaded, and
// plays a listening session on it.
//
//   ondeck-host --app com.spotify.client [--script FILE] [--lib-dir DIR]
//   ondeck-host --list
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "dispatch/dispatch.h"
#include "foundation/NSBundle.h"
#include "hosts/apps.h"
#include "hosts/kit/image_service.h"
#include "loader/injected_libraries.h"
#include "tools/ondeck-host/session.h"

namespace {

const char kUsage[] =
    "usage: ondeck-host --app BUNDLE [--script FILE] [--lib-dir DIR]\n"
    "       ondeck-host --list\n"
    "\n"
    "Runs the simulated app BUNDLE: registers its classes, loads the injected\n"
    "libraries whose filter lists BUNDLE (from DIR; default: $ONDECK_LIB_DIR, else\n"
    "the lib folder beside this program's folder), launches the app, then plays\n"
    "the steps of FILE, or of standard input until it ends or says quit.\n"
    "\n"
    "Steps, one per line (quote words with spaces: enqueue \"Blue in Green\" \"Miles Davis\"):\n"
    "  enqueue TITLE ARTIST     add a track at the end of the queue\n"
    "  insert N TITLE ARTIST    add a track at index N\n"
    "  upnext TITLE ARTIST      add to the up-next queue (apps that have one)\n"
    "  play N                   make the track at index N the current one\n"
    "  next | previous          the current track advances or goes back by one\n"
    "  move A B | remove N      queue edits by index\n"
    "  shuffle on|off\n"
    "  artwork ok|fail|never    what the app's image loader does from now on\n"
    "  wait MS | show | quit\n"
    "\n"
    "Prints \"ready BUNDLE\" once launched, then \"done STEP\" after each step, or\n"
    "\"failed STEP\" when the app could not do it; the reason goes to standard error\n"
    "and the session goes on.\n";

std::string defaultLibDir() {
  if (const char* env = std::getenv("ONDECK_LIB_DIR"); env && *env) return env;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "lib";
  return (self.parent_path().parent_path() / "lib").string();
}

int listApps() {
  for (const hosts::AppInfo& app : hosts::knownApps()) {
    std::cout << app.bundleIdentifier << "\t" << app.name << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string bundle, script, libDir = defaultLibDir();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "ondeck-host: " << name << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--list") {
      return listApps();
    } else if (arg == "--app") {
      bundle = value("--app");
    } else if (arg == "--script") {
      script = value("--script");
    } else if (arg == "--lib-dir") {
      libDir = value("--lib-dir");
    } else {
      std::cerr << "ondeck-host: unknown option '" << arg << "'\n" << kUsage;
      return 2;
    }
  }
  if (bundle.empty()) {
    std::cerr << "ondeck-host: --app BUNDLE is required\n" << kUsage;
    return 2;
  }
  const hosts::AppInfo* info = hosts::findApp(bundle);
  if (!info) {
    std::cerr << "ondeck-host: no simulated app has the bundle identifier '" << bundle
              << "'; these do:\n";
    for (const hosts::AppInfo& app : hosts::knownApps()) {
      std::cerr << "  " << app.bundleIdentifier << " (" << app.name << ")\n";
    }
    return 2;
  }
  std::ifstream scriptFile;
  if (!script.empty()) {
    scriptFile.open(script);
    if (!scriptFile) {
      std::cerr << "ondeck-host: cannot read the script '" << script << "'\n";
      return 2;
    }
  }

  // As on the device: the app's classes exist before the loader injects
  // anything, and the app's objects are made after.
  info->registerClasses();
  NSBundleSetMainBundleIdentifier(info->bundleIdentifier);
  platform::InjectionResult injected = platform::loadInjectedLibraries(libDir);
  for (const std::string& path : injected.loaded) {
    std::cerr << "ondeck-host: loaded " << path << "\n";
  }
  std::unique_ptr<hosts::HostApp> app = info->make();
  app->launch();
  std::cout << "ready " << info->bundleIdentifier << std::endl;

  std::thread reader([&] {
    ondeck_host::Session session(*app, std::cout, std::cerr);
    session.run(script.empty() ? std::cin : scriptFile);
    // Let covers already on their way arrive before the app closes.
    hosts::ImageService::shared().waitIdle(std::chrono::seconds(3));
    dispatch_main_stop();
  });
  dispatch_main();
  reader.join();
  dispatch_main_drain();
  app.reset();
  std::cout.flush();
  return 0;
}
