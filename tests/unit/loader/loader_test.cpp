// The loader: which libraries of a folder it loads into a host, in which
// order, and what it reports about the ones it cannot load.
#include "loader/injected_libraries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/NSBundle.h"
#include "objc/runtime.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "com.example.host";

// Filter files in each form the loader reads, all listing kHost.
const char kXmlFilter[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Filter</key>
  <dict>
    <key>Bundles</key>
    <array><string>com.example.other</string><string>com.example.host</string></array>
  </dict>
</dict>
</plist>
)";
// { Filter = { Bundles = ( "com.example.other", "com.example.host" ); }; } as
// a binary property list, written by another tool.
const unsigned char kBinaryFilter[] = {
    0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x56, 0x46, 0x69, 0x6c, 0x74,
    0x65, 0x72, 0xd1, 0x03, 0x04, 0x57, 0x42, 0x75, 0x6e, 0x64, 0x6c, 0x65, 0x73, 0xa2, 0x05, 0x06,
    0x5f, 0x10, 0x11, 0x63, 0x6f, 0x6d, 0x2e, 0x65, 0x78, 0x61, 0x6d, 0x70, 0x6c, 0x65, 0x2e, 0x6f,
    0x74, 0x68, 0x65, 0x72, 0x5f, 0x10, 0x10, 0x63, 0x6f, 0x6d, 0x2e, 0x65, 0x78, 0x61, 0x6d, 0x70,
    0x6c, 0x65, 0x2e, 0x68, 0x6f, 0x73, 0x74, 0x08, 0x0b, 0x12, 0x15, 0x1d, 0x20, 0x34, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47};
// One text covers a comment, an identifier without quotes and one in quotes. The host is the
// quoted, second entry, so a reader that stopped after the first would miss it.
const char kTextFilter[] =
    "/* hand-written */ { Filter = { Bundles = ( com.example.other, \"com.example.host\" ); }; }";
// This filter and the next are well-formed but do not name the host. The loader passes over their
// libraries without reporting a failure.
const char kOtherAppFilter[] = "{ Filter = { Bundles = ( \"com.example.other\" ); }; }";
const char kNoBundlesFilter[] = "{ Filter = { Executables = ( \"host\" ); }; }";
// Cut off inside the array, so it cannot be parsed. Unlike the two above, it must end up among the
// reported failures.
const char kBrokenFilter[] = "{ Filter = { Bundles = ( \"com.example.host\" ";

// One file to put in the folder.
struct File {
  std::string name;     // its name in the folder
  std::string from;     // a built library to copy, or empty
  std::string content;  // otherwise its bytes
};
File library(std::string name, const char* builtPath) {
  return {std::move(name), builtPath, ""};
}
File text(std::string name, std::string content) {
  return {std::move(name), "", std::move(content)};
}
File binaryFilter(std::string name) {
  // The length is given explicitly because the data contains zero bytes, at the first of which a
  // string built from a plain pointer would end.
  return {std::move(name), "",
          std::string(reinterpret_cast<const char*>(kBinaryFilter), sizeof kBinaryFilter)};
}

// A folder of injected libraries, removed with everything in it at the end.
class Folder {
 public:
  explicit Folder(const std::vector<File>& files) {
    // The files are written in the order given, which lets a case create "Zed.so" before "Ant.so"
    // and show that the load order does not follow from it.
    for (const File& f : files) {
      fs::path to = fs::path(dir_.path()) / f.name;
      if (!f.from.empty()) {
        // copy_file throws when the source does not exist, so a wrong library path fails the test
        // instead of leaving a folder in which there is nothing to load.
        fs::copy_file(f.from, to);
      } else {
        std::ofstream(to, std::ios::binary) << f.content;
      }
    }
  }
  const std::string& path() const { return dir_.path(); }

 private:
  testsupport::TempDir dir_;
};

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host registers its classes before the loader runs.
    if (!objc_getClass("LoaderTestHostClass")) {
      ClassBuilder("LoaderTestHostClass", "NSObject").build();
    }
    unsetenv("LOADER_PROBE_LOG");
  }
  static std::string probeLog() {
    // getenv gives null when no probe has recorded anything; turning that into an empty string
    // lets the tables expect "" for it.
    const char* log = std::getenv("LOADER_PROBE_LOG");
    return log ? log : "";
  }
  // The paths begin with a temporary folder that the tables cannot know, so the file names alone
  // are compared, in the order they came.
  static std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(fs::path(p).filename().string());
    return out;
  }
};

TEST_F(LoaderTest, LoadsExactlyTheLibrariesWhoseFilterListsTheHost) {
  struct Case {
    const char* name;                 // the situation
    std::vector<File> files;          // the folder's contents
    std::vector<std::string> loaded;  // the libraries loaded, in order
    // The loaded list is the loader's own account, while this record comes from the libraries.
    // Together they show that what was reported as loaded really ran, and in that order.
    std::string probeLog;             // what their initialisers recorded
  } kCases[] = {
      {"XML filter",
       {library("A.so", PROBE_ALPHA), text("A.plist", kXmlFilter)},
       {"A.so"},
       "alpha+host"},
      {"binary filter",
       {library("A.so", PROBE_ALPHA), binaryFilter("A.plist")},
       {"A.so"},
       "alpha+host"},
      {"text filter",
       {library("A.so", PROBE_ALPHA), text("A.plist", kTextFilter)},
       {"A.so"},
       "alpha+host"},
      {"a .dylib name",
       {library("A.dylib", PROBE_ALPHA), text("A.plist", kXmlFilter)},
       {"A.dylib"},
       "alpha+host"},
      {"a library named the Linux way, its filter without the prefix",
       {library("libA.so", PROBE_ALPHA), text("A.plist", kXmlFilter)},
       {"libA.so"},
       "alpha+host"},
      {"the library's own filter comes before the unprefixed one",
       {library("libA.so", PROBE_ALPHA), text("libA.plist", kOtherAppFilter),
        text("A.plist", kXmlFilter)},
       {},
       ""},
      {"filter for another app",
       {library("A.so", PROBE_ALPHA), text("A.plist", kOtherAppFilter)},
       {},
       ""},
      {"no filter file", {library("A.so", PROBE_ALPHA)}, {}, ""},
      {"filter of another name",
       {library("A.so", PROBE_ALPHA), text("B.plist", kXmlFilter)},
       {},
       ""},
      {"filter without bundles",
       {library("A.so", PROBE_ALPHA), text("A.plist", kNoBundlesFilter)},
       {},
       ""},
      {"filter that is not a dictionary",
       {library("A.so", PROBE_ALPHA), text("A.plist", "( com.example.host )")},
       {},
       ""},
      {"in order of file name, whatever the order of writing",
       {library("Zed.so", PROBE_BETA), text("Zed.plist", kTextFilter),
        library("Ant.so", PROBE_ALPHA), text("Ant.plist", kXmlFilter)},
       {"Ant.so", "Zed.so"},
       "alpha+host,beta+host"},
      {"one for this app, one for another",
       {library("A.so", PROBE_ALPHA), text("A.plist", kOtherAppFilter), library("B.so", PROBE_BETA),
        text("B.plist", kXmlFilter)},
       {"B.so"},
       "beta+host"},
      {"files that are not libraries are ignored",
       {library("A.so.txt", PROBE_ALPHA), text("A.so.plist", kXmlFilter),
        text("README", "not a library"), text("notes.plist", kXmlFilter)},
       {},
       ""},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // SetUp clears the record once for the whole test, so each row has to clear it again or it
    // would see the entries of the row before.
    unsetenv("LOADER_PROBE_LOG");
    // Each row works on new copies of the libraries. Opening a library file that is already loaded
    // does not run its initialisers again, and the record would then stay empty.
    Folder folder(row.files);
    // For "libA.so" both "libA.plist" and "A.plist" may serve as the filter. When both exist the
    // first decides: it names another app, so nothing loads although "A.plist" lists the host.
    platform::InjectionResult r = platform::loadInjectedLibrariesFor(folder.path(), kHost);
    EXPECT_EQ(names(r.loaded), row.loaded);
    // Not being chosen is no failure. A library without a filter, or with one for another app,
    // appears in neither list.
    EXPECT_TRUE(r.failed.empty());
    EXPECT_EQ(probeLog(), row.probeLog);
  }
}

TEST_F(LoaderTest, ALibraryThatCannotLoadIsReportedAndSkipped) {
  struct Case {
    const char* name;        // the broken library
    File broken;             // it, under the name B.so
    const char* reasonPart;  // what dlerror's reason says
  } kCases[] = {
      {"not a library at all", text("B.so", "#!/bin/sh\necho not a library\n"), "B.so"},
      {"a symbol defined nowhere", library("B.so", PROBE_UNRESOLVED), "undefined symbol"},
      {"empty file", text("B.so", ""), "B.so"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    unsetenv("LOADER_PROBE_LOG");
    // The broken library sits between two good ones, all for this app.
    Folder folder({library("A.so", PROBE_ALPHA), text("A.plist", kXmlFilter), row.broken,
                   text("B.plist", kXmlFilter), library("C.so", PROBE_BETA),
                   text("C.plist", kXmlFilter)});
    testing::internal::CaptureStderr();
    platform::InjectionResult r = platform::loadInjectedLibrariesFor(folder.path(), kHost);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(names(r.loaded), (std::vector<std::string>{"A.so", "C.so"}));
    EXPECT_EQ(probeLog(), "alpha+host,beta+host");
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(fs::path(r.failed[0].path).filename(), "B.so");
    EXPECT_NE(r.failed[0].error.reason.find(row.reasonPart), std::string::npos)
        << r.failed[0].error.reason;
    // The report names the library and carries the loader's reason.
    EXPECT_NE(err.find(r.failed[0].path), std::string::npos) << err;
    EXPECT_NE(err.find(r.failed[0].error.reason), std::string::npos) << err;
  }
}

TEST_F(LoaderTest, AFilterThatCannotBeReadIsReportedAndItsLibrarySkipped) {
  // The broken filter belongs to the library that comes first by name, so "B.so" can load only if
  // the loader carries on after it.
  Folder folder({library("A.so", PROBE_ALPHA), text("A.plist", kBrokenFilter),
                 library("B.so", PROBE_BETA), text("B.plist", kXmlFilter)});
  testing::internal::CaptureStderr();
  platform::InjectionResult r = platform::loadInjectedLibrariesFor(folder.path(), kHost);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(names(r.loaded), (std::vector<std::string>{"B.so"}));
  EXPECT_EQ(probeLog(), "beta+host");
  ASSERT_EQ(r.failed.size(), 1u);
  // The failure names the filter and not the library, since the filter is what could not be read.
  EXPECT_EQ(fs::path(r.failed[0].path).filename(), "A.plist");
  EXPECT_NE(err.find("A.plist"), std::string::npos) << err;
}

TEST_F(LoaderTest, AFilterThatIsNoFileIsSkippedWithoutWaitingAndSaysWhy) {
  // A FIFO would block a reader until someone writes; a link loop and a
  // link to nothing lead nowhere. Each is reported, and the library skipped.
  struct Case {
    const char* name;
    const char* says;  // in the reason
  } const kCases[] = {
      {"a FIFO", "not a regular file"},
      {"a link loop", "symbolic links"},
      {"a link to nothing", "No such file"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    Folder folder({library("A.so", PROBE_ALPHA)});
    fs::path filter = fs::path(folder.path()) / "A.plist";
    if (row.says == kCases[0].says) {
      ASSERT_EQ(mkfifo(filter.c_str(), 0600), 0);
    } else if (row.says == kCases[1].says) {
      fs::create_symlink("A.plist", filter);
    } else {
      fs::create_symlink("gone.plist", filter);
    }
    testing::internal::CaptureStderr();
    platform::InjectionResult r = platform::loadInjectedLibrariesFor(folder.path(), kHost);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.loaded.empty());
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(fs::path(r.failed[0].path).filename(), "A.plist");
    EXPECT_NE(r.failed[0].error.reason.find(row.says), std::string::npos)
        << r.failed[0].error.reason;
    EXPECT_NE(err.find("A.plist"), std::string::npos) << err;
  }
}

TEST_F(LoaderTest, AMissingFolderLoadsNothingAndSaysSo) {
  // The parent folder exists and is empty; the last part of the path is what is missing. The
  // folder itself then counts as the one failure.
  Folder folder({});
  testing::internal::CaptureStderr();
  platform::InjectionResult r =
      platform::loadInjectedLibrariesFor(folder.path() + "/does-not-exist", kHost);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.loaded.empty());
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_NE(err.find("does-not-exist"), std::string::npos) << err;
}

TEST_F(LoaderTest, AnEmptyBundleIdentifierMatchesNoFilter) {
  // The library and its filter would load for the host, as other tests show, so the empty
  // identifier is the one thing that can keep it out.
  Folder folder({library("A.so", PROBE_ALPHA), text("A.plist", kXmlFilter)});
  platform::InjectionResult r = platform::loadInjectedLibrariesFor(folder.path(), "");
  EXPECT_TRUE(r.loaded.empty());
  EXPECT_EQ(probeLog(), "");
}

}  // namespace

namespace {

TEST_F(LoaderTest, TheProcessBundleIdentifierChoosesTheLibraries) {
  struct Case {
    const char* name;                 // the process
    const char* identifier;           // its main bundle's identifier (nullptr: none)
    std::vector<std::string> loaded;  // the libraries loaded
  } kCases[] = {
      {"the host", kHost, {"A.so"}},
      {"the other app", "com.example.third", {"B.so"}},
      {"an app neither is for", "com.example.nobody", {}},
      {"no bundle identifier", nullptr, {}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    unsetenv("LOADER_PROBE_LOG");
    // Both libraries are in the folder for every row, so the process's identifier alone decides
    // which of them loads.
    Folder folder({library("A.so", PROBE_ALPHA), text("A.plist", kXmlFilter),
                   library("B.so", PROBE_BETA),
                   text("B.plist", "{ Filter = { Bundles = ( com.example.third ); }; }")});
    // This form of the loader takes no identifier and depends on the main bundle's, so it is set
    // before the call. It is cleared right after, before any check, because it belongs to the
    // whole process and later tests would see it.
    NSBundleSetMainBundleIdentifier(row.identifier);
    platform::InjectionResult r = platform::loadInjectedLibraries(folder.path());
    NSBundleSetMainBundleIdentifier(nullptr);
    EXPECT_EQ(names(r.loaded), row.loaded);
    // An identifier that no filter lists, or none at all, leads to an empty result and not to a
    // failure.
    EXPECT_TRUE(r.failed.empty());
  }
}

}  // namespace
