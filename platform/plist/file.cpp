// Property lists through libplist: bytes and files to plist::Value and back.
#include "plist/file.h"

#include "plist/binary_reader.h"
#include "plist/utf8.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace plist {
namespace {

// Deeper trees are refused rather than risk the stack.
constexpr int kMaxDepth = 512;

struct NodeFree {
  void operator()(void* p) const { plist_free(p); }
};
using Node = std::unique_ptr<void, NodeFree>;

// Text from the file as valid UTF-8: ill-formed bytes become U+FFFD, so
// that every string read can be sent on (the bus carries only UTF-8).
std::string text(const char* s, uint64_t len) {
  if (!s) return {};
  std::string_view raw(s, len);
  return platform::utf8::valid(raw) ? std::string(raw) : platform::utf8::sanitize(raw);
}

std::optional<Value> fromNode(plist_t node, int depth) {
  if (!node || depth > kMaxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      // Integers are stored as 64-bit patterns; negative ones read back signed.
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING: {
      uint64_t len = 0;
      const char* s = plist_get_string_ptr(node, &len);
      return Value(text(s, len));
    }
    case PLIST_DATA: {
      uint64_t len = 0;
      const char* p = plist_get_data_ptr(node, &len);
      const auto* b = reinterpret_cast<const uint8_t*>(p);
      return Value(Data(b, b + (p ? len : 0)));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // The library reports the fraction as a magnitude; before the
      // reference date it belongs on the negative side.
      double frac = static_cast<double>(usec < 0 ? -usec : usec) / 1e6;
      return Value(Date{sec < 0 ? sec - frac : sec + frac});
    }
    case PLIST_ARRAY: {
      Array out;
      uint32_t n = plist_array_get_size(node);
      out.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        std::optional<Value> v = fromNode(plist_array_get_item(node, i), depth + 1);
        if (!v) return std::nullopt;
        out.push_back(std::move(*v));
      }
      return Value(std::move(out));
    }
    case PLIST_DICT: {
      Dict out;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      if (!it) return std::nullopt;
      bool ok = true;
      for (;;) {
        // The key is read from its node only once the node is known to be a
        // key: the library stops the process when asked for the key of a
        // malformed binary dictionary, whose keys may be other objects.
        plist_t val = nullptr;
        plist_dict_next_item(node, it, nullptr, &val);
        if (!val) break;
        plist_t keyNode = plist_dict_item_get_key(val);
        if (!keyNode || plist_get_node_type(keyNode) != PLIST_KEY) {
          ok = false;
          break;
        }
        char* key = nullptr;
        plist_get_key_val(keyNode, &key);
        std::optional<Value> v = fromNode(val, depth + 1);
        if (!v || !key) {
          std::free(key);
          ok = false;
          break;
        }
        out.insert_or_assign(text(key, std::strlen(key)), std::move(*v));
        std::free(key);
      }
      std::free(it);
      if (!ok) return std::nullopt;
      return Value(std::move(out));
    }
    default:
      // Keys outside a dictionary, keyed-archive UIDs: not property-list values.
      return std::nullopt;
  }
}

plist_t toNode(const Value& value, int depth);

plist_t toNode(const Value& value, int depth) {
  if (depth > kMaxDepth) return nullptr;
  struct Visitor {
    int depth;
    plist_t operator()(const std::string& s) const {
      // The library's strings end at the first NUL.
      if (s.find('\0') != std::string::npos) return nullptr;
      return plist_new_string(s.c_str());
    }
    plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
    plist_t operator()(int64_t i) const { return plist_new_uint(static_cast<uint64_t>(i)); }
    plist_t operator()(double d) const { return plist_new_real(d); }
    plist_t operator()(const Data& d) const {
      return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    plist_t operator()(const Date& d) const {
      // The library keeps whole seconds in 32 bits; later or earlier dates
      // cannot be written.
      if (!std::isfinite(d.seconds) || d.seconds >= 2147483647.0 || d.seconds <= -2147483648.0)
        return nullptr;
      double whole = std::trunc(d.seconds);
      int32_t usec = static_cast<int32_t>(std::llround((d.seconds - whole) * 1e6));
      return plist_new_date(static_cast<int32_t>(whole), usec);
    }
    plist_t operator()(const Array& a) const {
      Node node(plist_new_array());
      for (const Value& v : a) {
        plist_t child = toNode(v, depth + 1);
        if (!child) return nullptr;
        plist_array_append_item(node.get(), child);
      }
      return node.release();
    }
    plist_t operator()(const Dict& d) const {
      Node node(plist_new_dict());
      for (const auto& [k, v] : d) {
        if (k.find('\0') != std::string::npos) return nullptr;
        plist_t child = toNode(v, depth + 1);
        if (!child) return nullptr;
        plist_dict_set_item(node.get(), k.c_str(), child);
      }
      return node.release();
    }
  };
  return std::visit(Visitor{depth}, value.v);
}

// Whether the XML text nests arrays and dictionaries at most kMaxDepth deep.
// The library builds and frees its trees recursively, so a deeper document
// would exhaust the stack before any limit of ours could apply. Comments and
// CDATA sections are skipped; anything else that looks like an opening tag
// counts, so the check errs on the side of refusing.
bool xmlNestingWithinLimit(std::span<const uint8_t> bytes) {
  std::string_view x(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  int depth = 0;
  size_t close = std::string_view::npos;
  for (size_t i = x.find('<'); i != std::string_view::npos; i = x.find('<', i + 1)) {
    std::string_view rest = x.substr(i);
    if (rest.starts_with("<!--")) {
      size_t end = x.find("-->", i + 4);
      if (end == std::string_view::npos) return true;  // unterminated: the parser refuses it
      i = end + 2;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      size_t end = x.find("]]>", i + 9);
      if (end == std::string_view::npos) return true;
      i = end + 2;
      continue;
    }
    bool closing = rest.starts_with("</");
    std::string_view name = rest.substr(closing ? 2 : 1);
    size_t len = name.starts_with("array") ? 5 : name.starts_with("dict") ? 4 : 0;
    if (len == 0 || len >= name.size()) continue;
    char after = name[len];
    if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '\r' &&
        after != '/')
      continue;
    // The tag's end, found once for a run of tags that share it, so that a
    // text of unclosed tags is still scanned in linear time.
    if (close == std::string_view::npos || close < i) close = x.find('>', i);
    bool selfClosing = close != std::string_view::npos && close > 0 && x[close - 1] == '/';
    if (closing) {
      --depth;
    } else if (!selfClosing && ++depth > kMaxDepth) {
      return false;
    }
  }
  return true;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

std::optional<Value> parse(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
  // Binary lists go to our own reader: the library stops the process on some
  // malformed binary input. It reads XML.
  if (bytes.size() >= 6 && std::memcmp(bytes.data(), "bplist", 6) == 0) return parseBinary(bytes);
  if (!xmlNestingWithinLimit(bytes)) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size()), &root);
  Node owned(root);
  return fromNode(root, 0);
}

std::optional<std::vector<uint8_t>> serialize(const Value& value, Format format) {
  Node node(toNode(value, 0));
  if (!node) return std::nullopt;
  char* out = nullptr;
  uint32_t len = 0;
  if (format == Format::kXml) {
    plist_to_xml(node.get(), &out, &len);
  } else {
    plist_to_bin(node.get(), &out, &len);
  }
  if (!out) return std::nullopt;
  std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(out),
                             reinterpret_cast<uint8_t*>(out) + len);
  if (format == Format::kXml) {
    plist_to_xml_free(out);
  } else {
    plist_to_bin_free(out);
  }
  return bytes;
}

platform::Result<std::vector<uint8_t>> readBytes(const std::string& path, uint64_t maxBytes) {
  // Non-blocking, so that a FIFO or device at the path cannot stall the
  // reader; only regular files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return platform::Error::fromErrno(errno);
  struct stat st {};
  std::optional<platform::Error> error;
  auto tooLarge = [&] {
    return platform::Error{EFBIG, "larger than " + std::to_string(maxBytes) + " bytes"};
  };
  if (::fstat(fd, &st) != 0) {
    error = platform::Error::fromErrno(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = platform::Error{EINVAL, "not a regular file"};
  } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    error = tooLarge();
  }
  std::vector<uint8_t> bytes;
  if (!error) {
    // One byte more than the limit is asked for, so that a file that grew
    // since fstat is noticed rather than cut short.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) error = platform::Error::fromErrno(errno);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    bytes.resize(got);  // a file that shrank while read is parsed as it was read
    if (!error && got > maxBytes) error = tooLarge();
  }
  ::close(fd);
  if (error) return std::move(*error);
  return bytes;
}

std::optional<Value> readFile(const std::string& path, uint64_t maxBytes) {
  platform::Result<std::vector<uint8_t>> bytes = readBytes(path, maxBytes);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

platform::Result<void> writeFile(const std::string& path, const Value& value, Format format,
                                 bool atomically) {
  std::optional<std::vector<uint8_t>> bytes = serialize(value, format);
  if (!bytes) return platform::Error{EINVAL, "the value cannot be written as a property list"};
  std::string written = atomically ? path + ".XXXXXX" : path;
  int fd = atomically ? ::mkstemp(written.data())
                      : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return platform::Error::fromErrno(errno, "cannot create a file for " + path);
  int error = 0;
  if ((atomically && ::fchmod(fd, 0644) != 0) || !writeAll(fd, bytes->data(), bytes->size()) ||
      (atomically && ::fsync(fd) != 0)) {
    error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    if (atomically) ::unlink(written.c_str());
    return platform::Error::fromErrno(error, "cannot write " + path);
  }
  if (atomically && ::rename(written.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(written.c_str());
    return platform::Error::fromErrno(error, "cannot replace " + path);
  }
  return {};
}

}  // namespace plist
