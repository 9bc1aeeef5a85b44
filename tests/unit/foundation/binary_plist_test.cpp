/*
 * Tests the reading of binary property lists from bytes laid out by hand, so that each object kind
 * and each kind of damage can be tried on its own. bplist turns a list of objects into a complete
 * file, and the tests pass it to the binary reader, the general reader or both. Valid input must
 * give an equal value and malformed input no value at all. Further tests cover wide offsets,
 * shared objects, and limits on expansion and file size.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plist/binary_reader.h"
#include "plist/file.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a binary property list from its objects (each object's bytes,
// references being indexes into this list), with one-byte references and
// two-byte offsets.
Bytes bplist(const std::vector<Bytes>& objects, uint64_t top = 0) {
  Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint16_t> offsets;
  for (const Bytes& o : objects) {
    // Taken before the object is appended, so it is where the object starts: 8 for the first,
    // right after the header. Two bytes limit this builder to objects that start below 64 KiB.
    offsets.push_back(static_cast<uint16_t>(out.size()));
    out.insert(out.end(), o.begin(), o.end());
  }
  uint64_t table = out.size();
  for (uint16_t off : offsets) {
    out.push_back(static_cast<uint8_t>(off >> 8));
    out.push_back(static_cast<uint8_t>(off));
  }
  // The trailer is always the last 32 bytes, and a reader starts there. What is not set below
  // stays zero.
  Bytes trailer(32, 0);
  trailer[6] = 2;  // offset size
  trailer[7] = 1;  // reference size
  // Writes eight bytes with the highest first, filling from the end: put(8, 3) leaves 3 in byte 15
  // and zeros in bytes 8 to 14.
  auto put = [&](size_t at, uint64_t v) {
    for (int i = 7; i >= 0; --i, v >>= 8)
      trailer[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v);
  };
  put(8, objects.size());
  put(16, top);
  put(24, table);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// An ASCII string of one character: the high half of the marker is the kind and the low half the
// length. The tests use it as a dictionary key.
const Bytes kKeyA = {0x51, 'a'};
const Bytes kTrue = {0x09};

TEST(BinaryPlists, ReadEveryObjectKind) {
  struct Case {
    const char* name;
    std::vector<Bytes> objects;
    plist::Value expected;
  };
  // For numbers the low half of the marker is a power of two: 0x11 has 2 bytes and 0x13 has 8. A
  // low half of F means that the length follows as an integer object, here 0x10 0x0F for 15.
  // UTF-16 lengths count units, not bytes, so 0x62 is followed by four bytes. Half a surrogate
  // pair, or a high byte in an ASCII string, becomes U+FFFD instead of failing the file.
  const Case kCases[] = {
      {"true", {{0x09}}, plist::Value(true)},
      {"false", {{0x08}}, plist::Value(false)},
      {"one-byte integer", {{0x10, 0xFF}}, plist::Value(int64_t{255})},
      {"two-byte integer", {{0x11, 0x01, 0x00}}, plist::Value(int64_t{256})},
      {"eight-byte negative",
       {{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
       plist::Value(int64_t{-2})},
      {"sixteen-byte that fits",
       {{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}},
       plist::Value(int64_t{7})},
      {"float", {{0x22, 0x3F, 0xC0, 0x00, 0x00}}, plist::Value(1.5)},
      {"double", {{0x23, 0x40, 0x04, 0, 0, 0, 0, 0, 0}}, plist::Value(2.5)},
      {"date", {{0x33, 0x40, 0x59, 0, 0, 0, 0, 0, 0}}, plist::Value(plist::Date{100.0})},
      {"data", {{0x43, 1, 2, 3}}, plist::Value(plist::Data{1, 2, 3})},
      {"ASCII string", {{0x53, 'a', 'b', 'c'}}, plist::Value("abc")},
      {"long string with a length object",
       {{0x5F, 0x10, 0x0F, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n',
         'o'}},
       plist::Value("abcdefghijklmno")},
      {"UTF-16 string", {{0x62, 0x00, 0xE9, 0xD8, 0x3C}}, plist::Value("\xC3\xA9\xEF\xBF\xBD")},
      {"UTF-16 surrogate pair", {{0x62, 0xD8, 0x3C, 0xDF, 0xB5}}, plist::Value("\xF0\x9F\x8E\xB5")},
      {"ASCII string with a high byte", {{0x52, 'a', 0xFF}}, plist::Value("a\xEF\xBF\xBD")},
      {"array",
       {{0xA2, 1, 2}, kTrue, {0x10, 5}},
       plist::Value(plist::Array{plist::Value(true), plist::Value(int64_t{5})})},
      {"dictionary",
       {{0xD1, 1, 2}, kKeyA, kTrue},
       plist::Value(plist::Dict{{"a", plist::Value(true)}})},
      {"shared object used twice",
       {{0xA2, 1, 1}, kTrue},
       plist::Value(plist::Array{plist::Value(true), plist::Value(true)})},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    std::optional<plist::Value> v = plist::parseBinary(bplist(row.objects));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, row.expected);
    EXPECT_EQ(plist::parse(bplist(row.objects)), row.expected);  // the general reader agrees
  }
}

TEST(BinaryPlists, RefuseMalformedInput) {
  // The layout the edits below rely on: header in bytes 0 to 7, objects at 8, 11 and 13, offset
  // table at 14, trailer at 20, 52 bytes in all.
  Bytes good = bplist({{0xD1, 1, 2}, kKeyA, kTrue});
  ASSERT_TRUE(plist::parseBinary(good));
  // Changes one byte in a copy of the good file, so that a refusal can come only from that byte.
  auto with = [&](size_t at, uint8_t byte) {
    Bytes b = good;
    b[at] = byte;
    return b;
  };
  // The trailer's numbers have their lowest byte last: trailer + 15 is the object count, + 23 the
  // top object and + 31 the start of the offset table.
  const size_t trailer = good.size() - 32;
  // Deep nesting: each array holds the next.
  std::vector<Bytes> deep;
  for (int i = 0; i < 600; ++i) deep.push_back({0xA1, 0});
  // Exponential sharing: each array holds the next one twice.
  std::vector<Bytes> wide;
  for (uint8_t i = 0; i < 40; ++i)
    wide.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
  // Object 40, which the last array refers to. Without it that reference would be out of range,
  // and the row would be refused for another reason than its 2^40 values.
  wide.push_back(kTrue);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case kCases[] = {
      {"empty", {}},
      {"header only", Bytes(good.begin(), good.begin() + 8)},
      {"truncated", Bytes(good.begin(), good.end() - 1)},
      {"wrong version", with(7, '1')},
      {"offset size zero", with(trailer + 6, 0)},
      {"offset size nine", with(trailer + 6, 9)},
      {"reference size zero", with(trailer + 7, 0)},
      {"reference size nine", with(trailer + 7, 9)},
      {"top object out of range", with(trailer + 23, 3)},
      {"no objects", with(trailer + 15, 0)},
      {"offset table past the trailer", with(trailer + 31, 0xF0)},
      {"offset into the trailer", with(trailer - 1, 0xFF)},
      {"reference out of range", bplist({{0xA1, 9}})},
      {"array longer than the objects", bplist({{0xAF, 0x10, 0x7F, 0}})},
      {"string longer than the objects", bplist({{0x5F, 0x10, 0x40, 'a'}})},
      {"length that is not an integer", bplist({{0x5F, 0x53, 'a', 'b', 'c'}})},
      {"non-string key", bplist({{0xD1, 1, 1}, kTrue})},
      {"array that holds itself", bplist({{0xA1, 0}})},
      {"dictionary that holds itself", bplist({{0xD1, 1, 0}, kKeyA})},
      {"too deep", bplist(deep)},
      {"too many values through sharing", bplist(wide)},
      {"integer beyond 64 bits", bplist({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}})},
      {"integer of 32 bytes", bplist({{0x15, 0}})},
      {"UID", bplist({{0x80, 1}})},
      {"set", bplist({{0xC1, 1}, kTrue})},
      {"null", bplist({{0x00}})},
      {"unknown marker", bplist({{0x70}})},
      {"real of three bytes", bplist({{0x21, 1, 2}})},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(plist::parseBinary(row.bytes));
    // The general reader must refuse the same bytes, and not accept them by some other way of
    // reading.
    EXPECT_FALSE(plist::parse(row.bytes));
  }
}

// A string object of n bytes ('x').
Bytes longString(size_t n) {
  // The length follows as a two-byte integer, so n may be at most 65535. For 2000 the bytes are
  // 0x07 and 0xD0.
  Bytes b = {0x5F, 0x11, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  b.insert(b.end(), n, 'x');
  return b;
}

TEST(BinaryPlists, ReadAFileWrittenWithOffsetsOfAnyWidth) {
  // libplist gives a file beyond 64 KiB three-byte offsets, and one of
  // more than 255 objects two-byte references.
  plist::Array items;
  // 400 strings of at least 201 characters come to more than 80,000 bytes, and with the array make
  // 401 objects, so both widths have to grow. The number in front makes each string different, so
  // none can be stored as a shared object.
  for (int i = 0; i < 400; ++i) {
    items.push_back(plist::Value(std::to_string(i) + std::string(200, 'x')));
  }
  const plist::Value big(items);
  std::optional<Bytes> bytes = plist::serialize(big, plist::Format::kBinary);
  ASSERT_TRUE(bytes);
  ASSERT_GT(bytes->size(), 65536u);
  // Byte 6 of the trailer holds the offset width. Without this check the test could pass on a file
  // that never needed three bytes.
  EXPECT_EQ((*bytes)[bytes->size() - 32 + 6], 3) << "the offset width this test is about";
  std::optional<plist::Value> back = plist::parse(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, big);
}

TEST(BinaryPlists, ReadASharedObjectOnceForEveryPlaceThatRefersToIt) {
  // {a: true}, referred to three times by the array at the top.
  plist::Dict inner{{"a", plist::Value(true)}};
  std::optional<plist::Value> v =
      plist::parse(bplist({{0xA3, 1, 1, 1}, {0xD1, 2, 3}, kKeyA, kTrue}));
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, plist::Value(plist::Array(3, plist::Value(inner))));
}

TEST(BinaryPlists, RefuseAFileThatExpandsBeyondTheLimit) {
  // A string of 2 KB, then ten arrays each holding the one before it
  // fourteen times: about 6 KB that would expand to 14^10 copies of it.
  std::vector<Bytes> objects = {longString(2000)};
  // The array at index level refers to the object just before it, so the outermost array is the
  // last one. That is why the top index is passed to bplist here instead of its default of 0.
  for (uint8_t level = 1; level <= 10; ++level) {
    Bytes array = {0xAE};
    array.insert(array.end(), 14, static_cast<uint8_t>(level - 1));
    objects.push_back(array);
  }
  Bytes bomb = bplist(objects, objects.size() - 1);
  EXPECT_FALSE(plist::parse(bomb));
  // Three levels (2744 copies, about 5.5 MB) are within the limit.
  objects.resize(4);
  // Four objects remain, the string and three arrays, so the top is index 3. This shows that
  // sharing as such is allowed and only the expanded size is limited.
  std::optional<plist::Value> fits = plist::parse(bplist(objects, 3));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->get<plist::Array>()->size(), 14u);
}

TEST(PlistFiles, AFileBeyondTheSizeLimitIsNotRead) {
  testsupport::TempDir dir;
  std::string path = dir.path() + "/prefs.plist";
  Bytes small = bplist({{0xD1, 1, 2}, kKeyA, kTrue});
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before it is read.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(small.data()),
             static_cast<std::streamsize>(small.size()));
  // The file must be readable at its first size, or the refusal below would prove nothing.
  EXPECT_TRUE(plist::readFile(path));
  // The same list in a sparse file of 1 GB: refused without reading it.
  ASSERT_EQ(truncate(path.c_str(), 1ll << 30), 0);
  EXPECT_FALSE(plist::readFile(path));
  // The longer file now ends in zeros and would be malformed anyway, so a missing value alone does
  // not show the limit at work. The reason given in the error does.
  auto read = plist::readBytes(path, plist::kMaxFileBytes);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().reason.find("larger than"), std::string::npos) << read.error().reason;
}

TEST(PlistFiles, AnXmlTextOfUnclosedTagsIsReadInLinearTime) {
  // Four megabytes of "<array " without a closing ">": each tag's end was
  // searched for from scratch, which took minutes.
  std::string text = "<plist>";
  while (text.size() < (4u << 20) - 16) text += "<array ";
  // Only a view of text, without a copy of its four megabytes, so text must stay alive and
  // unchanged while it is parsed.
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_FALSE(plist::parse(bytes));
}

}  // namespace
