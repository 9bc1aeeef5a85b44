// Reading filter files.
#include "loader/library_filter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "loader/openstep_plist.h"
#include "plist/file.h"

namespace platform {
namespace {

// XML and binary files are told by their first bytes; anything else is read
// as the text form.
bool looksLikeXmlOrBinary(const std::vector<uint8_t>& bytes) {
  static constexpr std::string_view kBinary = "bplist";
  if (bytes.size() >= kBinary.size() &&
      std::equal(kBinary.begin(), kBinary.end(), bytes.begin())) {
    return true;
  }
  size_t i = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) i = 3;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' ||
                              bytes[i] == '\r')) {
    ++i;
  }
  return i < bytes.size() && bytes[i] == '<';
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

bool LibraryFilter::matches(std::string_view bundleIdentifier) const {
  return std::find(bundles.begin(), bundles.end(), bundleIdentifier) != bundles.end();
}

std::optional<LibraryFilter> readLibraryFilter(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    setError(error, std::strerror(errno));
    return std::nullopt;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    setError(error, "cannot be read");
    return std::nullopt;
  }

  std::optional<plist::Value> root =
      looksLikeXmlOrBinary(bytes)
          ? plist::parse(bytes)
          : parseOpenStepPlist({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (!root) {
    setError(error, "not a property list");
    return std::nullopt;
  }

  LibraryFilter filter;
  const plist::Dict* top = root->get<plist::Dict>();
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

}  // namespace platform
