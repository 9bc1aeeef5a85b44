/*
 * Exercises property list reading and writing from three sides: Foundation messages that load and
 * save files, the plist functions that turn a value into bytes and back, and the bridge between
 * plist values and Foundation objects. One sample document feeds the reading tests, and
 * expectPrefs checks it whether it came from XML, from binary or from a redirected device path.
 * File tests work in their own TempDir, so a directory listing can show whether a write left
 * something behind. Most tests are tables of rows, with SCOPED_TRACE naming the row that failed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/Foundation.h"
#include "plist/file.h"
#include "temp_dir.h"

namespace {

// Holds eight keys that between them use the scalar types, data, a date and an array. expectPrefs
// spells out the expected contents, so a change here needs a matching change there. The truncation
// test also depends on this text being longer than 200 bytes.
const char* const kPrefsXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>com.anghami.anghami</key>
	<false/>
	<key>com.spotify.client</key>
	<true/>
	<key>count</key>
	<integer>-42</integer>
	<key>ratio</key>
	<real>0.5</real>
	<key>name</key>
	<string>caf&#233; ondeck</string>
	<key>blob</key>
	<data>AQID</data>
	<key>when</key>
	<date>2001-01-01T00:01:40Z</date>
	<key>list</key>
	<array><string>a</string><integer>2</integer></array>
</dict>
</plist>
)";

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so a
// reader called next sees the whole file. Binary mode and the string's own length keep bytes such
// as NUL or 0xFF unchanged.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Reads raw bytes up to the end of the file. A file that cannot be opened gives an empty string,
// so comparisons against expected content fail instead of crashing.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Checks the preference-like dictionary read from either form.
void expectPrefs(NSDictionary* d) {
  // A failed ASSERT returns from this helper only; the calling test carries on with its next
  // statement. The null checks come before each use so that a wrong type is reported rather than
  // dereferenced.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->count(), 8u);
  NSNumber* off = ns_cast<NSNumber>(d->get("com.anghami.anghami"_ns));
  ASSERT_NE(off, nullptr);
  // Checking the value alone would not be enough: an integer 0 also answers false, so the number
  // must still know that it came from a boolean element.
  EXPECT_TRUE(off->isBoolean());
  EXPECT_FALSE(off->boolValue());
  NSNumber* on = ns_cast<NSNumber>(d->get("com.spotify.client"_ns));
  ASSERT_NE(on, nullptr);
  EXPECT_TRUE(on->isBoolean() && on->boolValue());
  NSNumber* count = ns_cast<NSNumber>(d->get("count"_ns));
  ASSERT_NE(count, nullptr);
  EXPECT_TRUE(count->isInteger());
  EXPECT_EQ(count->longLongValue(), -42);
  NSNumber* ratio = ns_cast<NSNumber>(d->get("ratio"_ns));
  ASSERT_NE(ratio, nullptr);
  EXPECT_TRUE(ratio->isFloating());
  EXPECT_EQ(ratio->doubleValue(), 0.5);
  // The character reference &#233; is U+00E9, which is the two bytes C3 A9 in UTF-8.
  EXPECT_EQ(NSDescription(d->get("name"_ns)), "caf\xC3\xA9 ondeck");
  NSData* blob = ns_cast<NSData>(d->get("blob"_ns));
  ASSERT_NE(blob, nullptr);
  // The base64 text AQID decodes to the three bytes 1, 2 and 3.
  EXPECT_EQ(blob->buf, (std::vector<uint8_t>{1, 2, 3}));
  NSDate* when = ns_cast<NSDate>(d->get("when"_ns));
  ASSERT_NE(when, nullptr);
  // Dates count seconds from 2001-01-01 00:00:00 UTC, so 00:01:40 on that day is 60 + 40 = 100.
  EXPECT_EQ(when->seconds, 100.0);
  NSArray* list = ns_cast<NSArray>(d->get("list"_ns));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 2u);
}

TEST(PropertyListFiles, ReadXmlAndBinaryAlike) {
  TempDir dir;
  std::string xml = dir.file("prefs.plist");
  writeText(xml, kPrefsXml);
  Ref<NSDictionary> fromXml = msgSend<Ref<NSDictionary>>(
      NSDictionary::cls(), "dictionaryWithContentsOfFile:"_sel, NSString::make(xml));
  expectPrefs(fromXml);
  // Compares the exact class, since a mutable subclass would also pass an ns_cast to NSDictionary.
  // The nested array is held to the same rule.
  EXPECT_EQ(object_getClass(fromXml), NSDictionary::cls());
  EXPECT_EQ(object_getClass(fromXml->get("list"_ns)), NSArray::cls());

  std::string bin = dir.file("prefs-binary.plist");
  // The binary file is made from the dictionary just read from XML, so the second half of the test
  // covers the binary writer and reader together.
  ASSERT_TRUE(NSWritePropertyListFile(fromXml, bin, plist::Format::kBinary));
  // The first eight bytes are the binary format's signature; without this check, a writer that
  // ignored the format and wrote XML would still pass the comparisons below.
  EXPECT_EQ(readText(bin).substr(0, 8), "bplist00");
  Ref<NSDictionary> fromBin = msgSend<Ref<NSDictionary>>(
      NSDictionary::cls(), "dictionaryWithContentsOfFile:"_sel, NSString::make(bin));
  expectPrefs(fromBin);
  // Goes beyond expectPrefs, which checks only the count of the nested list and not its elements.
  EXPECT_TRUE(msgSend<BOOL>(fromBin, "isEqual:"_sel, fromXml));
}

TEST(PropertyListFiles, MutableReadersAnswerMutableContainers) {
  TempDir dir;
  std::string xml = dir.file("prefs.plist");
  writeText(xml, kPrefsXml);
  Ref<NSDictionary> d = msgSend<Ref<NSDictionary>>(
      NSMutableDictionary::cls(), "dictionaryWithContentsOfFile:"_sel, NSString::make(xml));
  // The same message sent to the mutable class must give a mutable root, and mutability must reach
  // the containers inside it, not just the outermost one.
  ASSERT_TRUE(ns_cast<NSMutableDictionary>(d));
  EXPECT_TRUE(ns_cast<NSMutableArray>(d->get("list"_ns)));
}

TEST(PropertyListFiles, EveryFailureReadsAsNil) {
  TempDir dir;
  writeText(dir.file("garbage.plist"), "this is not a property list");
  writeText(dir.file("empty.plist"), "");
  // The first 200 bytes end within the first key's closing tag, so the header is well formed but
  // the dictionary and the plist element are never closed.
  writeText(dir.file("truncated.plist"), std::string(kPrefsXml).substr(0, 200));
  writeText(
      dir.file("array.plist"),
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>");
  writeText(dir.file("string.plist"),
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>a</string></plist>");
  // Eleven bytes: the valid eight-byte signature and three more. The content is recognised as
  // binary but is too short for the 32-byte trailer that such a file ends with.
  writeText(dir.file("bad-binary.plist"), std::string("bplist00\x01\x02\x03", 11));
  std::filesystem::create_directory(dir.file("folder.plist"));
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a reader
  // that opened it in the ordinary blocking way would hang the test.
  ASSERT_EQ(::mkfifo(dir.file("fifo.plist").c_str(), 0600), 0);
  // The link itself exists but its target is never created, so a check that looks only at the
  // directory entry would not notice the failure.
  std::filesystem::create_symlink(dir.file("nowhere"), dir.file("dangling.plist"));
  // Valid content with its permissions removed afterwards, so that access is the only reason the
  // read can fail.
  writeText(dir.file("secret.plist"), kPrefsXml);
  ::chmod(dir.file("secret.plist").c_str(), 0);

  struct Case {
    const char* name;
    std::string file;
  };
  const Case kCases[] = {
      {"missing", dir.file("missing.plist")},
      {"garbage", dir.file("garbage.plist")},
      {"empty", dir.file("empty.plist")},
      {"truncated XML", dir.file("truncated.plist")},
      {"root array", dir.file("array.plist")},
      {"root string", dir.file("string.plist")},
      {"broken binary", dir.file("bad-binary.plist")},
      {"a folder", dir.file("folder.plist")},
      {"a FIFO with no writer (must not block)", dir.file("fifo.plist")},
      {"dangling link", dir.file("dangling.plist")},
  };
  // These reads go through the message, and an empty Ref is the expected answer in each row. The
  // well-formed array and string files are here because a dictionary reader must also reject a
  // root of another type.
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(msgSend<Ref<>>(NSDictionary::cls(), "dictionaryWithContentsOfFile:"_sel,
                                NSString::make(row.file)));
  }
  // Unreadable for lack of permission: root reads anything, so only checked as another user.
  if (::geteuid() != 0) {
    EXPECT_FALSE(NSDictionaryWithContentsOfFile(dir.file("secret.plist")));
  }
  // A nil path must answer nil as well, not raise.
  EXPECT_FALSE(msgSend<Ref<>>(NSDictionary::cls(), "dictionaryWithContentsOfFile:"_sel, nil));
  // The array reader takes the array and refuses the dictionary.
  Ref<NSArray> a = msgSend<Ref<NSArray>>(NSArray::cls(), "arrayWithContentsOfFile:"_sel,
                                         NSString::make(dir.file("array.plist")));
  ASSERT_TRUE(a);
  // Shows that array.plist is a good file, so its refusal in the table above was due to its root
  // type and not to its syntax.
  EXPECT_EQ(a->count(), 1u);
  writeText(dir.file("prefs.plist"), kPrefsXml);
  EXPECT_FALSE(msgSend<Ref<>>(NSArray::cls(), "arrayWithContentsOfFile:"_sel,
                              NSString::make(dir.file("prefs.plist"))));
}

TEST(PropertyListFiles, WriteToFileWritesXmlAtomically) {
  TempDir dir;
  std::string path = dir.file("out.plist");
  Ref<NSDictionary> d = NSDictionary::of(
      {{"com.spotify.client"_ns, NSNumber::withBool(false)}, {"list"_ns, NSArray::of({"x"_ns})}});
  // The order matters: the atomic pass creates the file, and the in-place pass then writes over an
  // existing one. Both must succeed and leave the same single file.
  for (BOOL atomically : {YES, NO}) {
    SCOPED_TRACE(atomically ? "atomically" : "in place");
    ASSERT_TRUE(msgSend<BOOL>(d, "writeToFile:atomically:"_sel, NSString::make(path), atomically));
    // With a start position of 0, rfind can match only at index 0, so this is a test that the file
    // begins with the XML declaration.
    EXPECT_EQ(readText(path).rfind("<?xml", 0), 0u);
    Ref<NSDictionary> back = NSDictionaryWithContentsOfFile(path);
    EXPECT_TRUE(msgSend<BOOL>(back, "isEqual:"_sel, d));
    // Nothing but the file itself is left in the folder.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      (void)entry;
      ++files;
    }
    // A leftover temporary file would raise the count to 2. The count also relies on a.plist being
    // written to this folder only after the loop.
    EXPECT_EQ(files, 1u);
  }
  Ref<NSArray> a = NSArray::of({"x"_ns, NSNumber::withLongLong(1)});
  EXPECT_TRUE(
      msgSend<BOOL>(a, "writeToFile:atomically:"_sel, NSString::make(dir.file("a.plist")), YES));
  EXPECT_TRUE(msgSend<BOOL>(NSArrayWithContentsOfFile(dir.file("a.plist")), "isEqual:"_sel, a));

  struct Case {
    const char* name;
    Ref<> object;
    std::string path;
  };
  // A bare NSObject has no property list form, so it makes an otherwise ordinary dictionary
  // unwritable.
  Ref<> plain = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  const Case kCases[] = {
      {"missing folder", d, dir.file("no/such/folder/x.plist")},
      {"not a property list", NSDictionary::of({{"k"_ns, plain}}), dir.file("x.plist")},
      {"non-string key", NSDictionary::of({{NSNumber::withLongLong(1), "v"_ns}}),
       dir.file("x.plist")},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(
        msgSend<BOOL>(row.object, "writeToFile:atomically:"_sel, NSString::make(row.path), YES));
    // A refused write must not create the target. Two rows share x.plist, so a file left by the
    // first would make the second fail too.
    EXPECT_FALSE(std::filesystem::exists(row.path));
  }
}

TEST(PropertyListFiles, AFailedWriteSaysWhyAndLeavesNothingBehind) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  // A value that can be written, so rows using it fail because of their path alone.
  const plist::Value value(plist::Dict{{"k", plist::Value(true)}});
  struct Case {
    const char* name;
    plist::Value value;
    std::string path;
    bool atomically;
    std::string reason;  // exactly what the caller is told
  };
  // Kept in variables because the expected messages repeat the full path, which differs with each
  // temporary directory.
  const std::string missing = dir.file("no/such/x.plist");
  const std::string folder = dir.file("folder");
  // Covers failure at different stages: creating the file, replacing the target, writing the bytes
  // and converting the value. On Linux, writes to /dev/full fail with "No space left on device",
  // which imitates a full disk without filling one.
  const Case kCases[] = {
      {"missing folder", value, missing, true,
       "cannot create a file for " + missing + ": No such file or directory"},
      {"missing folder, in place", value, missing, false,
       "cannot create a file for " + missing + ": No such file or directory"},
      {"a folder in the way", value, folder, true, "cannot replace " + folder + ": Is a directory"},
      {"a full device", value, "/dev/full", false,
       "cannot write /dev/full: No space left on device"},
      {"not a property list", plist::Value(std::string("a\0b", 3)), dir.file("x.plist"), true,
       "the value cannot be written as a property list"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    platform::Result<void> written =
        plist::writeFile(row.path, row.value, plist::Format::kXml, row.atomically);
    // The error is read only after this check, because a successful result holds no reason to
    // compare.
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().reason, row.reason);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      left.push_back(entry.path().filename().string());
    }
    // The folder made at the start must be the only entry, so this rules out both a stray
    // temporary file and a partly written x.plist.
    EXPECT_EQ(left, std::vector<std::string>{"folder"}) << "no temporary file stays";
    // For the row that targets the folder itself, nothing may have been placed inside it either.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

TEST(PropertyListFiles, DevicePathsResolveUnderThePlatformRoot) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("var/mobile/Library/Preferences"));
  // The file lies at the temporary directory followed by the device path, while the message below
  // names only the device path. The read can succeed only if PLATFORM_ROOT is put in front.
  writeText(dir.file("var/mobile/Library/Preferences/se.quillstone.ondeck.plist"), kPrefsXml);
  ::setenv("PLATFORM_ROOT", dir.path().c_str(), 1);
  Ref<NSDictionary> d =
      msgSend<Ref<NSDictionary>>(NSDictionary::cls(), "dictionaryWithContentsOfFile:"_sel,
                                 "/var/mobile/Library/Preferences/se.quillstone.ondeck.plist"_ns);
  ::unsetenv("PLATFORM_ROOT");
  expectPrefs(d);

  struct Case {
    const char* name;
    const char* root;  // nullptr: unset
    const char* path;
    const char* expected;
  };
  // A trailing slash on the root must not double up: "/tmp/root/" and "/var/x.plist" join with a
  // single slash, and the root "/" leaves the path as it was. Only absolute paths are moved.
  const Case kCases[] = {
      {"unset", nullptr, "/var/x.plist", "/var/x.plist"},
      {"empty", "", "/var/x.plist", "/var/x.plist"},
      {"slash", "/", "/var/x.plist", "/var/x.plist"},
      {"folder", "/tmp/root", "/var/x.plist", "/tmp/root/var/x.plist"},
      {"folder with slash", "/tmp/root/", "/var/x.plist", "/tmp/root/var/x.plist"},
      {"relative path untouched", "/tmp/root", "var/x.plist", "var/x.plist"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // The environment outlives each row, so a null root has to clear the variable actively.
    // Setting it to an empty string instead would merge the "unset" and "empty" rows.
    if (row.root) {
      ::setenv("PLATFORM_ROOT", row.root, 1);
    } else {
      ::unsetenv("PLATFORM_ROOT");
    }
    EXPECT_EQ(platform::devicePath(row.path), row.expected);
  }
  ::unsetenv("PLATFORM_ROOT");
}

TEST(PropertyListBytes, EveryTypeRoundTripsThroughBothFormats) {
  struct Case {
    const char* name;
    plist::Value value;
  };
  // The values sit at edges where a text or binary form could lose something: both 64-bit limits,
  // 0.1, which has no exact binary form and needs enough printed digits, empty containers, and a
  // date of -86400 seconds, one day before the reference. The dates are whole seconds because the
  // XML form carries no fractions.
  const Case kCases[] = {
      {"string", plist::Value("So What")},
      {"unicode string", plist::Value("caf\xC3\xA9 \xF0\x9F\x8E\xB5")},
      {"empty string", plist::Value("")},
      {"true", plist::Value(true)},
      {"false", plist::Value(false)},
      {"integer", plist::Value(int64_t{123456789012})},
      {"negative integer", plist::Value(int64_t{-5})},
      {"largest integer", plist::Value(int64_t{INT64_MAX})},
      {"smallest integer", plist::Value(int64_t{INT64_MIN})},
      {"real", plist::Value(0.1)},
      {"negative real", plist::Value(-2.5e-10)},
      {"data", plist::Value(plist::Data{0, 1, 254, 255})},
      {"empty data", plist::Value(plist::Data{})},
      {"date", plist::Value(plist::Date{86400.0 * 365})},
      {"date before the reference", plist::Value(plist::Date{-86400.0})},
      {"empty array", plist::Value(plist::Array{})},
      {"nested",
       plist::Value(plist::Dict{
           {"app", plist::Value("com.app")},
           {"metadata", plist::Value(plist::Dict{{"title", plist::Value("t")},
                                                 {"skipable", plist::Value(true)}})},
           {"list", plist::Value(plist::Array{plist::Value(int64_t{1}), plist::Value(2.5)})},
       })},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    for (plist::Format format : {plist::Format::kXml, plist::Format::kBinary}) {
      SCOPED_TRACE(format == plist::Format::kXml ? "xml" : "binary");
      std::optional<std::vector<uint8_t>> bytes = plist::serialize(row.value, format);
      ASSERT_TRUE(bytes);
      // parse is not told the format, so it has to recognise XML or binary from the bytes
      // themselves.
      std::optional<plist::Value> back = plist::parse(*bytes);
      ASSERT_TRUE(back);
      EXPECT_EQ(*back, row.value);
    }
  }
}

TEST(PropertyListBytes, IllFormedTextReadsAsReplacementCharacters) {
  // A file may hold bytes that are not UTF-8; what is read can always be sent on.
  const std::string xml =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k\xF0</key>"
      "<string>a\xFF"
      "b</string></dict></plist>";
  // The span only views the string's bytes, so xml has to stay alive during the call. Its length
  // comes from the string, not from a terminator.
  std::optional<plist::Value> v = plist::parse(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
  ASSERT_TRUE(v);
  const plist::Dict* d = v->get<plist::Dict>();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->size(), 1u);
  // EF BF BD is U+FFFD, the replacement character. The lone F0 starts a four-byte sequence that
  // never continues, and it turns into one such character, in a key just as in a value.
  EXPECT_EQ(d->begin()->first, "k\xEF\xBF\xBD");
  const std::string* s = d->begin()->second.get<std::string>();
  ASSERT_NE(s, nullptr);
  // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
  // the escape before it.
  EXPECT_EQ(*s,
            "a\xEF\xBF\xBD"
            "b");
  // And the binary form of it reads back the same.
  std::optional<std::vector<uint8_t>> bin = plist::serialize(*v, plist::Format::kBinary);
  ASSERT_TRUE(bin);
  EXPECT_EQ(plist::parse(*bin), v);
}

// An XML document nested `depth` arrays deep around one string.
std::vector<uint8_t> nestedXml(int depth, const std::string& open = "<array>",
                               const std::string& close = "</array>") {
  // Repeats open and close depth times each; a depth of 2 gives array, array, string, then two
  // closing tags. The two need not be a matching pair, so a row can repeat a comment with an empty
  // close.
  std::string x = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (int i = 0; i < depth; ++i) x += open;
  x += "<string>in</string>";
  for (int i = 0; i < depth; ++i) x += close;
  x += "</plist>";
  return std::vector<uint8_t>(x.begin(), x.end());
}

TEST(PropertyListBytes, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool parses;
  };
  // Together, 500 accepted and 513 refused place the limit between them. The 600-fold rows show
  // what counts: markup inside comments and empty arrays side by side add no lasting depth, while
  // arrays really left open do, even with self-closed ones in between. The huge rows would
  // overflow the stack if each level cost a recursive call with no limit.
  const Case kCases[] = {
      {"500 arrays", nestedXml(500), true},
      {"513 arrays", nestedXml(513), false},
      {"a million arrays", nestedXml(1000000), false},
      {"100000 dictionaries", nestedXml(100000, "<dict><key>k</key>", "</dict>"), false},
      {"comments do not count", nestedXml(600, "<!-- <array> -->", ""), true},
      {"self-closed arrays between nested ones", nestedXml(600, "<array/><array>", "</array>"),
       false},
      {"empty arrays side by side",
       nestedXml(
           1,
           "<array>" +
               [] {
                 std::string s;
                 for (int i = 0; i < 600; ++i) s += "<array/>";
                 return s;
               }(),
           "</array>"),
       true},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(plist::parse(row.bytes).has_value(), row.parses);
  }
}

TEST(PropertyListBytes, ValuesTheFormatCannotHoldAreRefused) {
  struct Case {
    const char* name;
    plist::Value value;
  };
  // The explicit lengths keep the NUL inside the strings; built from a plain C string, "a\0b"
  // would end after the a. The date 3e9 is above 2147483647, the largest signed 32-bit value.
  const Case kCases[] = {
      {"string with NUL", plist::Value(std::string("a\0b", 3))},
      {"key with NUL", plist::Value(plist::Dict{{std::string("k\0", 2), plist::Value(true)}})},
      {"date past 32-bit seconds", plist::Value(plist::Date{3e9})},
      {"date of NaN", plist::Value(plist::Date{NAN})},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(plist::serialize(row.value, plist::Format::kXml));
    // Both formats must refuse the same values, so whether a value can be saved does not depend on
    // the format chosen.
    EXPECT_FALSE(plist::serialize(row.value, plist::Format::kBinary));
  }
}

TEST(PlistBridge, EveryTypeRoundTripsThroughFoundation) {
  struct Case {
    const char* name;
    plist::Value value;
    Class cls;  // the Foundation class it becomes
  };
  const Case kCases[] = {
      {"string", plist::Value("t"), NSString::cls()},
      {"bool", plist::Value(true), NSNumber::cls()},
      {"integer", plist::Value(int64_t{-3}), NSNumber::cls()},
      {"real", plist::Value(1.25), NSNumber::cls()},
      {"data", plist::Value(plist::Data{9, 8}), NSData::cls()},
      {"date", plist::Value(plist::Date{12.5}), NSDate::cls()},
      {"array", plist::Value(plist::Array{plist::Value("a"), plist::Value(false)}), NSArray::cls()},
      {"dictionary",
       plist::Value(plist::Dict{{"k", plist::Value(plist::Array{plist::Value(int64_t{1})})}}),
       NSDictionary::cls()},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Each row goes from value to object and back. The exact class is checked on the way, since a
    // round trip alone would not reveal a wrong one.
    Ref<> obj = foundation::fromPlistValue(row.value);
    ASSERT_TRUE(obj);
    EXPECT_EQ(object_getClass(obj), row.cls);
    EXPECT_TRUE(foundation::isPropertyList(obj));
    std::optional<plist::Value> back = foundation::toPlistValue(obj);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, row.value);
  }
  // Booleans and integers stay apart: the bus sends them as different types.
  EXPECT_TRUE(foundation::toPlistValue(NSNumber::withBool(true))->get<bool>());
  // get answers a pointer that is null for another type, so these lines test which type is held
  // and not its value. An unsigned 7 fits in int64_t and therefore becomes an ordinary integer.
  EXPECT_TRUE(foundation::toPlistValue(NSNumber::withLongLong(1))->get<int64_t>());
  EXPECT_TRUE(foundation::toPlistValue(NSNumber::withUnsignedLongLong(7))->get<int64_t>());
}

TEST(PlistBridge, RefusesWhatAPropertyListCannotHold) {
  Ref<NSMutableArray> loop = NSMutableArray::make();
  // Creates a cycle, which the conversion has to detect: following the elements without a check
  // would never end.
  loop->add(loop);  // holds itself
  Ref<> plain = msgSend<Ref<>>(NSObjectClass(), "new"_sel);
  struct Case {
    const char* name;
    Ref<> object;
  };
  // The unacceptable part may be nested or a key, so the conversion must look at every level.
  // UINT64_MAX is refused because it is above INT64_MAX, the largest integer a plist value holds,
  // and wrapping it would give -1.
  const Case kCases[] = {
      {"nil", Ref<>()},
      {"plain object", plain},
      {"UUID", NSUUID::random()},
      {"nested plain object", NSArray::of({"a"_ns, plain})},
      {"number key", NSDictionary::of({{NSNumber::withLongLong(1), "v"_ns}})},
      {"unsigned above INT64_MAX", NSNumber::withUnsignedLongLong(UINT64_MAX)},
      {"array that holds itself", loop},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(foundation::toPlistValue(row.object));
    // isPropertyList has to agree with toPlistValue on each object, so that asking first predicts
    // the conversion.
    EXPECT_FALSE(foundation::isPropertyList(row.object));
  }
  loop->removeAll();  // breaks the cycle so the array is freed
}

}  // namespace
