// Reading filter files.
#include "loader/library_filter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "loader/openstep_plist.h"
#include "plist/file.h"

namespace platform {
namespace {

constexpr size_t kTextForm = static_cast<size_t>(-1);

// Where an XML or binary property list starts in the file (after a byte-order
// mark and spaces, which libplist does not skip), or kTextForm for anything
// else, which is read as the text form.
size_t xmlOrBinaryStart(const std::vector<uint8_t>& bytes) {
  static constexpr std::string_view kBinary = "bplist";
  if (bytes.size() >= kBinary.size() && std::equal(kBinary.begin(), kBinary.end(), bytes.begin())) {
    return 0;
  }
  size_t i = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) i = 3;
  while (i < bytes.size() &&
         (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r')) {
    ++i;
  }
  return i < bytes.size() && bytes[i] == '<' ? i : kTextForm;
}

// Filters are a few lines; anything this large is not one.
constexpr uint64_t kMaxFilterBytes = 1 << 20;

// Filter.Bundles of a property list; no entries when it has none.
LibraryFilter filterOf(const plist::Value& root) {
  LibraryFilter filter;
  const plist::Dict* top = root.get<plist::Dict>();
  if (!top) return filter;
  auto f = top->find("Filter");
  const plist::Dict* criteria = f == top->end() ? nullptr : f->second.get<plist::Dict>();
  if (!criteria) return filter;
  auto b = criteria->find("Bundles");
  const plist::Array* bundles = b == criteria->end() ? nullptr : b->second.get<plist::Array>();
  if (!bundles) return filter;
  for (const plist::Value& v : *bundles) {
    if (const std::string* s = v.get<std::string>()) filter.bundles.push_back(*s);
  }
  return filter;
}

}  // namespace

bool LibraryFilter::matches(std::string_view bundleIdentifier) const {
  return std::find(bundles.begin(), bundles.end(), bundleIdentifier) != bundles.end();
}

Result<LibraryFilter> readLibraryFilter(const std::string& path) {
  // Read as the preference file is: without blocking, regular files only,
  // within a size limit.
  Result<std::vector<uint8_t>> read = plist::readBytes(path, kMaxFilterBytes);
  if (!read) return read.error();
  const std::vector<uint8_t>& bytes = *read;
  const size_t start = xmlOrBinaryStart(bytes);
  std::optional<plist::Value> root =
      start == kTextForm
          ? parseOpenStepPlist({reinterpret_cast<const char*>(bytes.data()), bytes.size()})
          : plist::parse(std::span<const uint8_t>(bytes).subspan(start));
  if (!root) return Error{EINVAL, "not a property list"};
  return filterOf(*root);
}

}  // namespace platform
