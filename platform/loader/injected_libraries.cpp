// Loading injected libraries through their filters.
#include "loader/injected_libraries.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "loader/library_filter.h"
#include "objc/message.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool isLibraryName(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".so" || ext == ".dylib";
}

void report(const InjectionFailure& f) {
  std::fprintf(stderr, "loader: skipping %s: %s\n", f.path.c_str(), f.error.reason.c_str());
}

// The libraries of the folder, sorted by file name.
std::vector<fs::path> librariesIn(const std::string& folder,
                                  std::vector<InjectionFailure>& failed) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    failed.push_back({folder, Error::fromErrno(ec.value())});
    report(failed.back());
    return out;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    if (isLibraryName(it->path()) && !it->is_directory(typeError)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return out;
}

// The filter file beside a library, or an empty path when there is none:
// NAME.plist for NAME.so or NAME.dylib, and for a library named in the Linux
// way, libNAME.so, also NAME.plist.
//
// A link counts as there even when it leads nowhere (a loop, a missing
// target), so that reading it says why the library is skipped.
fs::path filterFileOf(const fs::path& library) {
  auto present = [](const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
  };
  fs::path own = library;
  own.replace_extension(".plist");
  if (present(own)) return own;
  const std::string stem = library.stem().string();
  if (stem.size() > 3 && stem.compare(0, 3, "lib") == 0) {
    fs::path unprefixed = library.parent_path() / (stem.substr(3) + ".plist");
    if (present(unprefixed)) return unprefixed;
  }
  return {};
}

// The main bundle's identifier, asked through the runtime; empty when none.
std::string mainBundleIdentifier() {
  Class bundleClass = objc_getClass("NSBundle");
  if (!bundleClass) return {};
  Ref<> bundle = msgSend<Ref<>>(bundleClass, "mainBundle"_sel);
  Ref<> identifier = msgSend<Ref<>>(bundle, "bundleIdentifier"_sel);
  const char* text = msgSend<const char*>(identifier, "UTF8String"_sel);
  return text ? text : "";
}

}  // namespace

InjectionResult loadInjectedLibraries(const std::string& folder) {
  const std::string identifier = mainBundleIdentifier();
  if (identifier.empty()) return {};
  return loadInjectedLibrariesFor(folder, identifier);
}

InjectionResult loadInjectedLibrariesFor(const std::string& folder,
                                         std::string_view bundleIdentifier) {
  InjectionResult result;
  for (const fs::path& library : librariesIn(folder, result.failed)) {
    fs::path filterPath = filterFileOf(library);
    if (filterPath.empty()) continue;  // no filter: not for any process

    Result<LibraryFilter> filter = readLibraryFilter(filterPath.string());
    if (!filter) {
      result.failed.push_back(
          {filterPath.string(), Error{filter.error().code, "filter: " + filter.error().reason}});
      report(result.failed.back());
      continue;
    }
    if (!filter->matches(bundleIdentifier)) continue;

    // Everything is resolved now, so a library with a missing symbol fails
    // here with the reason, rather than crashing the app later.
    dlerror();
    if (!dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
      const char* err = dlerror();
      // dlopen sets no errno: the reason is the loader's own text.
      result.failed.push_back({library.string(), Error{ENOEXEC, err ? err : "cannot be loaded"}});
      report(result.failed.back());
      continue;
    }
    result.loaded.push_back(library.string());
  }
  return result;
}

}  // namespace platform
