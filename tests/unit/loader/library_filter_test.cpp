// Reading filter files: which bundle identifiers a library is for.
#include "loader/library_filter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

class LibraryFilterTest : public ::testing::Test {
 protected:
  // Each call overwrites the same file, so a path returned earlier leads to the newest content.
  std::string write(const std::string& content) {
    std::string path = dir_.path() + "/filter.plist";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A file of that size that takes no room on disk.
  std::string sparse(const std::string& name, long long size) {
    std::string path = dir_.path() + "/" + name;
    // The stream is a temporary that is closed at the end of this statement, so the text is in the
    // file before truncate changes its size.
    std::ofstream(path, std::ios::binary) << "{ Filter = {";
    EXPECT_EQ(truncate(path.c_str(), size), 0);
    return path;
  }
  testsupport::TempDir dir_;
  // A reference into dir_, which must stay declared above it: members are initialised in the order
  // of their declaration.
  const std::string& folder_ = dir_.path();
};

TEST_F(LibraryFilterTest, ReadsTheBundlesOfEachForm) {
  struct Case {
    const char* name;                  // the file
    std::string content;               // its text
    std::vector<std::string> bundles;  // the bundle identifiers read
  } kCases[] = {
      {"XML",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Filter</key>"
       "<dict><key>Bundles</key><array><string>com.a</string><string>com.b</string></array>"
       "</dict></dict></plist>",
       {"com.a", "com.b"}},
      {"XML after a byte-order mark and spaces",
       "\xef\xbb\xbf  \n<plist version=\"1.0\"><dict><key>Filter</key><dict><key>Bundles</key>"
       "<array><string>com.a</string></array></dict></dict></plist>",
       {"com.a"}},
      {"text", "{ Filter = { Bundles = ( com.a, \"com.b\" ); }; }", {"com.a", "com.b"}},
      {"other criteria beside Bundles",
       "{ Filter = { Executables = ( x ); Bundles = ( com.a ); Mode = Any; }; }",
       {"com.a"}},
      {"no Filter", "{ Other = { Bundles = ( com.a ); }; }", {}},
      {"Filter is not a dictionary", "{ Filter = ( com.a ); }", {}},
      {"Bundles is not an array", "{ Filter = { Bundles = com.a; }; }", {}},
      {"entries that are not strings are skipped",
       "{ Filter = { Bundles = ( com.a, ( nested ), { k = v; }, <00>, com.b ); }; }",
       {"com.a", "com.b"}},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    platform::Result<platform::LibraryFilter> f = platform::readLibraryFilter(write(row.content));
    ASSERT_TRUE(f) << f.error().reason;
    EXPECT_EQ(f->bundles, row.bundles);
  }
}

TEST_F(LibraryFilterTest, MatchesOnlyListedIdentifiersExactly) {
  platform::LibraryFilter f{{"com.spotify.client", "com.anghami.anghami"}};
  struct Case {
    const char* identifier;  // the process's bundle identifier
    bool matches;            // whether the library is for it
  } kCases[] = {
      {"com.spotify.client", true},  {"com.anghami.anghami", true},
      {"com.spotify.clien", false},  {"com.spotify.client.extension", false},
      {"COM.SPOTIFY.CLIENT", false}, {"", false},
  };
  // The near misses lie on both sides of a listed identifier: one character short, longer with the
  // listed one as its prefix, and the same letters in another case. A prefix or case-blind
  // comparison would accept at least one of them.
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.identifier);
    EXPECT_EQ(f.matches(row.identifier), row.matches);
  }
}

TEST_F(LibraryFilterTest, AFileThatCannotBeReadGivesNoFilterAndSaysWhy) {
  struct Case {
    const char* name;  // what is wrong
    std::string path;  // the file given
  } kCases[] = {
      {"missing", folder_ + "/missing.plist"},
      {"a folder", folder_},
      {"malformed text", write("{ Filter = { Bundles = ( com.a ); };")},
      {"larger than a filter can be", sparse("large.plist", 1ll << 30)},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    auto filter = platform::readLibraryFilter(row.path);
    ASSERT_FALSE(filter);
    EXPECT_FALSE(filter.error().reason.empty());
  }
  // Malformed XML too (the file is rewritten last, as the table's paths share it).
  auto filter = platform::readLibraryFilter(write("<plist><dict><key>Filter</key>"));
  ASSERT_FALSE(filter);
  EXPECT_FALSE(filter.error().reason.empty());
}

}  // namespace
