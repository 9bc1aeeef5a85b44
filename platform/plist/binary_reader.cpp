#include "plist/binary_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "plist/utf8.h"

namespace plist {
namespace {

constexpr int kMaxDepth = 512;
constexpr size_t kMaxValues = 1u << 20;
// What one file may expand to, counted as the memory of the values read
// (each value, each container entry, each byte of text and data): objects
// shared by reference are decoded once, but every place that refers to
// one holds a copy of it, so a small file can refer to the same object
// again and again.
constexpr uint64_t kMaxExpansion = uint64_t{32} << 20;
constexpr uint64_t kValueCost = sizeof(Value);
constexpr uint64_t kEntryCost = sizeof(Value) + 64;  // a container's entry and its bookkeeping
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}

  std::optional<Value> run() {
    if (b_.size() < kHeaderSize + kTrailerSize) return std::nullopt;
    if (std::memcmp(b_.data(), "bplist00", kHeaderSize) != 0) return std::nullopt;
    size_t t = b_.size() - kTrailerSize;
    offsetSize_ = b_[t + 6];
    refSize_ = b_[t + 7];
    uint64_t count = be(t + 8, 8);
    uint64_t top = be(t + 16, 8);
    uint64_t table = be(t + 24, 8);
    if (!validWidth(offsetSize_) || !validWidth(refSize_)) return std::nullopt;
    // The objects lie between the header and the offset table, and the
    // table ends before the trailer.
    if (count == 0 || top >= count || table < kHeaderSize || table > t) return std::nullopt;
    if (count > (t - table) / offsetSize_) return std::nullopt;
    count_ = count;
    table_ = table;
    objectsEnd_ = table;
    active_.assign(count_, false);
    return object(top, 0);
  }

 private:
  // Offsets and references take 1 to 8 bytes, whatever the file needs:
  // libplist writes three-byte offsets into a file beyond 64 KiB.
  static bool validWidth(uint8_t w) { return w >= 1 && w <= 8; }

  // n (1 to 8) big-endian bytes at `at`; the caller has checked the range.
  uint64_t be(size_t at, size_t n) const {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | b_[at + i];
    return v;
  }

  // Whether [at, at + n) lies within the objects.
  bool inObjects(uint64_t at, uint64_t n) const {
    return at >= kHeaderSize && at <= objectsEnd_ && n <= objectsEnd_ - at;
  }

  std::optional<uint64_t> offsetOf(uint64_t ref) const {
    if (ref >= count_) return std::nullopt;
    uint64_t off = be(table_ + ref * offsetSize_, offsetSize_);
    if (!inObjects(off, 1)) return std::nullopt;
    return off;
  }

  // The count of a container or string: the marker's low nibble, or an
  // integer object after it when the nibble is 0xF. `pos` moves past it.
  std::optional<uint64_t> length(uint8_t info, uint64_t& pos) const {
    if (info != 0x0F) return info;
    if (!inObjects(pos, 1)) return std::nullopt;
    uint8_t m = b_[pos];
    if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return std::nullopt;
    size_t n = size_t{1} << (m & 0x0F);
    if (!inObjects(pos + 1, n)) return std::nullopt;
    uint64_t v = be(pos + 1, n);
    if (n == 8 && v > (uint64_t{1} << 62)) return std::nullopt;
    pos += 1 + n;
    return v;
  }

  // Whether the values read so far, and `cost` more, stay within the limit.
  bool charge(uint64_t cost) {
    expansion_ += cost;
    return expansion_ <= kMaxExpansion;
  }

  // The object `ref`: a container already read is copied, not read again.
  std::optional<Value> object(uint64_t ref, int depth) {
    if (depth > kMaxDepth || ++values_ > kMaxValues) return std::nullopt;
    if (auto it = decoded_.find(ref); it != decoded_.end()) {
      const Decoded& d = it->second;
      if (depth + d.height > kMaxDepth || !charge(d.cost)) return std::nullopt;
      deepest_ = std::max(deepest_, depth + d.height);
      return d.value;
    }
    uint64_t costBefore = expansion_;
    int deepestBefore = std::exchange(deepest_, depth);
    std::optional<Value> v = decode(ref, depth);
    int height = deepest_ - depth;
    deepest_ = std::max(deepestBefore, deepest_);
    if (!v || !charge(kValueCost)) return std::nullopt;
    // A container is kept for reuse once it is referred to a second time, so
    // the objects of a file without sharing are not held twice.
    if ((v->get<Array>() || v->get<Dict>()) && !readOnce_.insert(ref).second) {
      decoded_.emplace(ref, Decoded{*v, expansion_ - costBefore, height});
    }
    return v;
  }

  std::optional<Value> decode(uint64_t ref, int depth) {
    std::optional<uint64_t> at = offsetOf(ref);
    if (!at) return std::nullopt;
    // A reference to an object that is being read is a loop.
    if (active_[ref]) return std::nullopt;
    uint64_t pos = *at;
    uint8_t marker = b_[pos++];
    uint8_t info = marker & 0x0F;
    switch (marker >> 4) {
      case 0x0:
        if (marker == 0x08) return Value(false);
        if (marker == 0x09) return Value(true);
        return std::nullopt;  // null and fill are not values
      case 0x1: {
        if (info > 4) return std::nullopt;
        size_t n = size_t{1} << info;
        if (!inObjects(pos, n)) return std::nullopt;
        if (n == 16) {
          // A 128-bit integer: only when it fits 64 bits signed.
          uint64_t hi = be(pos, 8), lo = be(pos + 8, 8);
          bool fits = (hi == 0 && lo <= uint64_t{INT64_MAX}) ||
                      (hi == UINT64_MAX && lo > uint64_t{INT64_MAX});
          if (!fits) return std::nullopt;
          return Value(static_cast<int64_t>(lo));
        }
        // 8-byte integers are signed; shorter ones unsigned.
        return Value(static_cast<int64_t>(be(pos, n)));
      }
      case 0x2: {
        if (info == 2 && inObjects(pos, 4)) {
          uint32_t bits = static_cast<uint32_t>(be(pos, 4));
          float f;
          std::memcpy(&f, &bits, 4);
          return Value(static_cast<double>(f));
        }
        if (info == 3 && inObjects(pos, 8)) return Value(readDouble(pos));
        return std::nullopt;
      }
      case 0x3:
        if (marker != 0x33 || !inObjects(pos, 8)) return std::nullopt;
        return Value(Date{readDouble(pos)});
      case 0x4: {
        std::optional<uint64_t> n = length(info, pos);
        if (!n || !inObjects(pos, *n) || !charge(*n)) return std::nullopt;
        return Value(Data(b_.begin() + static_cast<ptrdiff_t>(pos),
                          b_.begin() + static_cast<ptrdiff_t>(pos + *n)));
      }
      case 0x5:
      case 0x6: {
        std::optional<std::string> s = string(marker, pos);
        if (!s || !charge(s->size())) return std::nullopt;
        return Value(std::move(*s));
      }
      case 0xA: {
        std::optional<uint64_t> n = length(info, pos);
        // Each reference takes at least a byte, which also keeps the products small.
        if (!n || *n > objectsEnd_ || !inObjects(pos, *n * refSize_)) return std::nullopt;
        if (!charge(*n * kEntryCost)) return std::nullopt;
        active_[ref] = true;
        Array out;
        out.reserve(static_cast<size_t>(*n));
        for (uint64_t i = 0; i < *n; ++i) {
          std::optional<Value> v = object(be(pos + i * refSize_, refSize_), depth + 1);
          if (!v) return std::nullopt;
          out.push_back(std::move(*v));
        }
        active_[ref] = false;
        return Value(std::move(out));
      }
      case 0xD: {
        std::optional<uint64_t> n = length(info, pos);
        if (!n || *n > objectsEnd_ || !inObjects(pos, 2 * *n * refSize_)) return std::nullopt;
        if (!charge(*n * kEntryCost)) return std::nullopt;
        active_[ref] = true;
        Dict out;
        for (uint64_t i = 0; i < *n; ++i) {
          std::optional<std::string> key = keyString(be(pos + i * refSize_, refSize_));
          if (!key) return std::nullopt;
          std::optional<Value> v = object(be(pos + (*n + i) * refSize_, refSize_), depth + 1);
          if (!v) return std::nullopt;
          out.insert_or_assign(std::move(*key), std::move(*v));
        }
        active_[ref] = false;
        return Value(std::move(out));
      }
      default:  // UIDs, sets and unknown markers
        return std::nullopt;
    }
  }

  double readDouble(uint64_t pos) const {
    uint64_t bits = be(pos, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }

  std::optional<std::string> keyString(uint64_t ref) {
    if (++values_ > kMaxValues) return std::nullopt;
    std::optional<uint64_t> at = offsetOf(ref);
    if (!at) return std::nullopt;
    uint64_t pos = *at;
    uint8_t marker = b_[pos++];
    if ((marker >> 4) != 0x5 && (marker >> 4) != 0x6) return std::nullopt;
    std::optional<std::string> s = string(marker, pos);
    if (!s || !charge(s->size())) return std::nullopt;
    return s;
  }

  // An ASCII (0x5n) or UTF-16 big-endian (0x6n) string, as valid UTF-8.
  std::optional<std::string> string(uint8_t marker, uint64_t pos) const {
    std::optional<uint64_t> n = length(marker & 0x0F, pos);
    if (!n) return std::nullopt;
    if ((marker >> 4) == 0x5) {
      if (!inObjects(pos, *n)) return std::nullopt;
      std::string_view raw(reinterpret_cast<const char*>(b_.data() + pos), static_cast<size_t>(*n));
      return platform::utf8::valid(raw) ? std::string(raw) : platform::utf8::sanitize(raw);
    }
    if (*n > (uint64_t{1} << 61) || !inObjects(pos, *n * 2)) return std::nullopt;
    std::string out;
    out.reserve(static_cast<size_t>(*n));
    for (uint64_t i = 0; i < *n; ++i) {
      uint32_t u = static_cast<uint32_t>(be(pos + 2 * i, 2));
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < *n) {
        uint32_t lo = static_cast<uint32_t>(be(pos + 2 * (i + 1), 2));
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          ++i;
        }
      }
      if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // an unpaired surrogate
      platform::utf8::append(out, u);
    }
    return out;
  }

  std::span<const uint8_t> b_;
  uint8_t offsetSize_ = 0;
  uint8_t refSize_ = 0;
  uint64_t count_ = 0;
  uint64_t table_ = 0;
  uint64_t objectsEnd_ = 0;
  size_t values_ = 0;
  uint64_t expansion_ = 0;  // see kMaxExpansion
  std::vector<bool> active_;
  // Containers read so far, by reference, with what each one cost.
  struct Decoded {
    Value value;
    uint64_t cost;  // what reading it charged
    int height;     // how deep it nests below itself
  };
  int deepest_ = 0;  // the deepest level reached by the object being read
  std::unordered_map<uint64_t, Decoded> decoded_;
  std::unordered_set<uint64_t> readOnce_;  // containers read once so far
};

}  // namespace

std::optional<Value> parseBinary(std::span<const uint8_t> bytes) {
  return Reader(bytes).run();
}

}  // namespace plist
