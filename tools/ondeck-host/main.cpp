// ondeck-host: runs one simulated app with the injected libraries loaded, and
// plays a listening session on it.
//
//   ondeck-host --app com.spotify.client [--variant NAME] [--script FILE] [--lib-dir DIR]
//   ondeck-host --app com.spotify.client --report
//   ondeck-host --app com.apple.Music --help
//   ondeck-host --list
#include <dlfcn.h>
#include <sys/stat.h>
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
#include "hosts/kit/script.h"
#include "loader/injected_libraries.h"
#include "tools/cli/cli.h"
#include "tools/ondeck-host/session.h"

namespace {

// printHelp prints this first and the common steps right after it, so the text has to end with the
// heading that introduces the steps.
const char kUsage[] =
    "usage: ondeck-host --app BUNDLE [--variant NAME] [--script FILE] [--lib-dir DIR]\n"
    "       ondeck-host --app BUNDLE [--variant NAME] --report\n"
    "       ondeck-host --app BUNDLE --help\n"
    "       ondeck-host --list\n"
    "\n"
    "Runs the simulated app BUNDLE: registers its classes (as its variant NAME has\n"
    "them), loads the injected libraries whose filter lists BUNDLE (from DIR;\n"
    "default: $ONDECK_LIB_DIR, else lib/ondeck or lib beside this program's folder),\n"
    "launches the app, then plays the steps of FILE, or of standard input until it\n"
    "ends or says quit.\n"
    "\n"
    "  --report   print what the injected adapter installed, one line per step\n"
    "             (\"KIND CLASS SELECTOR TYPES OUTCOME\"), and exit: 0 when every\n"
    "             step is installed, 1 when one is not or no adapter ran\n"
    "  --list     the simulated apps: bundle identifier and name\n"
    "  --help     this text; with --app, also that app's own steps and variants\n"
    "  --version  the version\n"
    "\n"
    "Steps, one per line (quote words with spaces: enqueue \"Blue in Green\" \"Miles Davis\"):\n";

const char kOutput[] =
    "\n"
    "Prints \"ready BUNDLE\" once launched, then \"done STEP\" after each step, or\n"
    "\"failed STEP\" when the app could not do it (also a step the app does not\n"
    "have); the reason goes to standard error and the session goes on. A step\n"
    "that reports something (an app's own, such as a now-playing query) prints its\n"
    "line before its \"done STEP\". A line longer than 64 KiB ends the session.\n"
    "\n"
    "Exit status: 0 after the session, 2 for bad arguments or a script that\n"
    "cannot be read (a folder, a device, a line longer than 64 KiB).\n";

// The installed tree keeps the injected libraries in lib/ondeck beside bin/;
// the build tree has them in lib/.
std::string defaultLibDir() {
  // A variable that is set but empty counts as unset. A value given here is returned as it is,
  // without a look at whether the folder exists.
  if (const char* env = std::getenv("ONDECK_LIB_DIR"); env && *env) return env;
  std::error_code ec;
  // The link names the running program itself, so the result depends neither on the working
  // directory nor on how the program was called. For /opt/x/bin/ondeck-host the two parent_path()
  // calls give /opt/x, and lib becomes /opt/x/lib.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "lib";
  std::filesystem::path lib = self.parent_path().parent_path() / "lib";
  // With an error code passed in, a missing folder gives false instead of an exception, and the
  // plain lib folder is the answer.
  if (std::filesystem::is_directory(lib / "ondeck", ec)) return (lib / "ondeck").string();
  return lib.string();
}

int listApps() {
  for (const hosts::AppInfo& app : hosts::knownApps()) {
    std::cout << app.bundleIdentifier << "\t" << app.name << "\n";
  }
  return 0;
}

void printHelp(const hosts::AppInfo* app) {
  std::cout << kUsage << hosts::commonStepsHelp();
  if (app) {
    std::string own = hosts::appStepsHelp(app->host.steps);
    if (!own.empty()) std::cout << "\nSteps of " << app->name << ":\n" << own;
    if (!app->host.variants.empty()) {
      std::cout << "\nVariants of " << app->name << " (--variant; the first is the default):\n";
      for (const hosts::Variant& v : app->host.variants) {
        std::string name = v.name;
        // Pads the name to 28 columns so that the help texts line up: a name of 7 characters gets
        // 21 spaces. A name of 28 or more gets two spaces, which also keeps the unsigned
        // subtraction from wrapping round.
        std::cout << "  " << name << std::string(name.size() < 28 ? 28 - name.size() : 2, ' ')
                  << v.help << "\n";
      }
    }
  }
  std::cout << kOutput;
}

// The report of the adapter that the injected product installed, as text.
const char* injectedReport() {
  using ReportFn = const char* (*)();
  // Looks the function up by name among the libraries already in the process, so the host needs no
  // link to the product. It can find something only after main has loaded the injected libraries;
  // otherwise the result is null.
  auto fn = reinterpret_cast<ReportFn>(dlsym(RTLD_DEFAULT, "OndeckInstallReport"));
  return fn ? fn() : nullptr;
}

int printReport() {
  const char* text = injectedReport();
  if (!text) {
    std::cerr << "ondeck-host: no adapter installed itself (is the product in the lib folder, "
                 "and is the app switched on?)\n";
    return 1;
  }
  std::cout << text;
  std::string all = text;
  // A single step with this wording anywhere in the report turns the exit status into 1, so the
  // wording must stay the same as in the adapter's report.
  bool complete = all.find(" not installed: ") == std::string::npos;
  return complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // libDir starts with the default and is overwritten only when --lib-dir is given.
  std::string bundle, script, variant, libDir = defaultLibDir();
  bool help = false, report = false, list = false;
  {
    // Help names the app's own steps, so --help is an ordinary flag here.
    CLI::App cl("", "ondeck-host");
    // Usage and description stay empty because printHelp writes the whole help text.
    cli::setUp(cl, "", "");
    // Called without a name, this removes CLI11's built-in help flag. It has to come before the
    // next line, since CLI11 refuses a second option with the same name.
    cl.set_help_flag();
    cl.add_flag("-h,--help", help);
    cl.add_flag("--list", list);
    cl.add_option("--app", bundle);
    cl.add_option("--variant", variant);
    cl.add_option("--script", script);
    cl.add_option("--lib-dir", libDir);
    cl.add_flag("--report", report);
    if (std::optional<int> status = cli::parse(cl, argc, argv)) return *status;
  }
  if (list && !help) return listApps();
  // With --help an unknown or absent bundle is no error: info stays null and only the general help
  // is printed. Without --help, both cases are refused below with status 2.
  const hosts::AppInfo* info = bundle.empty() ? nullptr : hosts::findApp(bundle);
  if (help) {
    printHelp(info);
    return 0;
  }
  if (bundle.empty()) {
    std::cerr << "ondeck-host: --app BUNDLE is required\n(see ondeck-host --help)\n";
    return 2;
  }
  if (!info) {
    std::cerr << "ondeck-host: no simulated app has the bundle identifier '" << bundle
              << "'; these do:\n";
    for (const hosts::AppInfo& app : hosts::knownApps()) {
      std::cerr << "  " << app.bundleIdentifier << " (" << app.name << ")\n";
    }
    return 2;
  }
  // Checked before anything is registered, because registerClasses and make are both given this
  // same name further down.
  if (!info->variant(variant)) {
    std::cerr << "ondeck-host: " << info->name << " has no variant '" << variant << "'";
    if (info->host.variants.empty()) {
      std::cerr << "; it has only one way\n";
    } else {
      std::cerr << "; it has:";
      for (const hosts::Variant& v : info->host.variants) std::cerr << " " << v.name;
      std::cerr << "\n";
    }
    return 2;
  }
  std::ifstream scriptFile;
  if (!script.empty()) {
    // A file or a pipe; a folder holds no steps, and a device (/dev/zero)
    // would be read without end.
    struct stat st {};
    // A path that stat cannot find passes this test on purpose and is reported by the failed open
    // below.
    if (stat(script.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
      std::cerr << "ondeck-host: the script '" << script << "' is "
                << (S_ISDIR(st.st_mode) ? "a folder" : "not a file") << "\n";
      return 2;
    }
    scriptFile.open(script);
    if (!scriptFile) {
      std::cerr << "ondeck-host: cannot read the script '" << script << "'\n";
      return 2;
    }
  }

  // As on the device: the app's classes exist before the loader injects
  // anything, and the app's objects are made after.
  info->host.registerClasses(variant);
  // Set before the libraries load, since the loader call is given only the folder and the filters
  // go by bundle identifier.
  NSBundleSetMainBundleIdentifier(info->bundleIdentifier);
  platform::InjectionResult injected = platform::loadInjectedLibraries(libDir);
  for (const std::string& path : injected.loaded) {
    std::cerr << "ondeck-host: loaded " << path << "\n";
  }
  // The report ends here, before the app object is made, so --report neither launches the app nor
  // reads a step.
  if (report) return printReport();
  std::unique_ptr<hosts::HostApp> app = info->host.make(variant);
  app->launch();
  // The flush in endl matters when output goes to a pipe: a program driving the session can wait
  // for this line before it sends steps.
  std::cout << "ready " << info->bundleIdentifier << std::endl;

  // Written by the reader thread and read here only after join(), so it needs no lock.
  bool readable = true;
  // Reading needs a thread of its own. Session::run hands app steps to the main queue with
  // dispatch_sync and waits, which would never finish if the main thread were the one waiting
  // instead of serving the queue.
  std::thread reader([&] {
    ondeck_host::Session session(*app, info->host.steps, std::cout, std::cerr);
    readable = session.run(script.empty() ? std::cin : scriptFile);
    // Let covers already on their way arrive before the app closes.
    hosts::ImageService::shared().waitIdle(std::chrono::seconds(3));
    // Comes last on the reader thread, because it is what lets dispatch_main() below return;
    // stopping earlier would leave a waiting step with nobody to carry it out.
    dispatch_main_stop();
  });
  dispatch_main();
  reader.join();
  // The drain comes before app.reset(), so that work still in the queue finds the app alive.
  dispatch_main_drain();
  app.reset();
  std::cout.flush();
  // Steps that failed or did not parse do not change the status; only a line over the length limit
  // makes run() return false.
  return readable ? 0 : 2;
}
