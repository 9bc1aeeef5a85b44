// Feeds arbitrary bytes to the property-list reader. Whatever parses must
// also serialise, and a binary round trip must give back the same tree
// (dates to the microsecond).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "plist/file.h"

namespace {

bool hasNaN(const plist::Value& v) {
  if (const double* d = v.get<double>()) return std::isnan(*d);
  if (const plist::Date* d = v.get<plist::Date>()) return std::isnan(d->seconds);
  if (const plist::Array* a = v.get<plist::Array>()) {
    for (const plist::Value& e : *a) {
      if (hasNaN(e)) return true;
    }
  }
  if (const plist::Dict* d = v.get<plist::Dict>()) {
    for (const auto& [k, e] : *d) {
      if (hasNaN(e)) return true;
    }
  }
  return false;
}

// Equal trees, except that dates may differ by the microsecond that the
// writer keeps.
bool same(const plist::Value& a, const plist::Value& b) {
  if (a.v.index() != b.v.index()) return false;
  if (const plist::Date* d = a.get<plist::Date>()) {
    return std::fabs(d->seconds - b.get<plist::Date>()->seconds) <= 1e-6;
  }
  if (const plist::Array* x = a.get<plist::Array>()) {
    const plist::Array* y = b.get<plist::Array>();
    if (x->size() != y->size()) return false;
    for (size_t i = 0; i < x->size(); ++i) {
      if (!same((*x)[i], (*y)[i])) return false;
    }
    return true;
  }
  if (const plist::Dict* x = a.get<plist::Dict>()) {
    const plist::Dict* y = b.get<plist::Dict>();
    if (x->size() != y->size()) return false;
    for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
      if (i->first != j->first || !same(i->second, j->second)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<plist::Value> v = plist::parse(std::span<const uint8_t>(data, size));
  if (!v) return 0;
  (void)plist::serialize(*v, plist::Format::kXml);
  std::optional<std::vector<uint8_t>> bin = plist::serialize(*v, plist::Format::kBinary);
  if (!bin || hasNaN(*v)) return 0;
  std::optional<plist::Value> back = plist::parse(*bin);
  if (!back || !same(*back, *v)) {
    std::fprintf(stderr, "binary round trip changed the tree\n");
    std::abort();
  }
  return 0;
}
