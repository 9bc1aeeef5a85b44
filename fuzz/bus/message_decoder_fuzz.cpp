// Fuzzes the bus message decoder. The input is read as a program that
// builds an arbitrary D-Bus signal (any interface among a few, any types,
// any nesting) through sd-bus; the signal is sealed as a received one would
// be and decoded. Whatever decodes must survive encoding again unchanged.
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bus/message_codec.h"

namespace {

// Reads the input a byte at a time; zeros once it runs out.
struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    // Exhausted input is a valid state: every later read gives 0, so counts and lengths derived
    // from it become 0 and the program in progress finishes normally.
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  bool done() const { return n == 0; }
};

sd_bus* localBus() {
  // One bus serves the whole process, because messages need a bus to be created against. Nothing
  // is sent through it, so the peer end, fds[1], is left open and unread.
  static sd_bus* bus = [] {
    int fds[2];
    sd_bus* b = nullptr;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0 || sd_bus_new(&b) < 0 ||
        sd_bus_set_fd(b, fds[0], fds[0]) < 0 || sd_bus_start(b) < 0) {
      abort();
    }
    return b;
  }();
  return bus;
}

constexpr char kBasic[] = "ybnqiuxtdsog";

// A random complete type, biased towards the ones the mapping uses.
std::string makeType(Input& in, int depth) {
  uint8_t c = in.byte();
  // The byte is consumed before this test, so the last input byte always yields "s" whatever its
  // value. Together with the depth limit this ends the recursion: each level costs a byte, and
  // none goes deeper than 91.
  if (depth > 90 || in.done()) return "s";
  switch (c % 16) {
    case 0:
    case 1:
    case 2:
      return "s";
    case 3:
      return "b";
    case 4:
      return "x";
    case 5:
      return "d";
    case 6:
      return "ay";
    case 7:
      return "(d)";
    case 8:
      return "a" + makeType(in, depth + 1);
    case 9:
      return "a{s" + makeType(in, depth + 1) + "}";
    case 10:
      // D-Bus allows only basic types as dictionary keys, so the key comes from kBasic, whose 12
      // letters match the modulus.
      return "a{" + std::string(1, kBasic[in.byte() % 12]) + makeType(in, depth + 1) + "}";
    case 11: {
      std::string s = "(";
      int members = 1 + in.byte() % 3;
      for (int i = 0; i < members; ++i) s += makeType(in, depth + 1);
      return s + ")";
    }
    case 12:
    case 13:
      return "v";
    default:
      // Only remainders 14 and 15 get here, and the same byte then picks the letter: c = 14 gives
      // kBasic[2], 'n', and c = 46 gives kBasic[10], 'o'.
      return std::string(1, kBasic[c % 12]);
  }
}

// The first complete type at the start of sig, and its length.
size_t typeLength(const std::string& sig, size_t at) {
  // sig must be well formed from `at` on, since the bracket loop stops only at its closing
  // character. For "a{sv}s" at 0, the 'a' counts 1 and the braces 4 (from index 1 to 4), so the
  // answer is 5 and the trailing "s" is left for the next call.
  char c = sig[at];
  if (c == 'a') return 1 + typeLength(sig, at + 1);
  if (c == '(' || c == '{') {
    char close = c == '(' ? ')' : '}';
    size_t i = at + 1;
    while (sig[i] != close) i += typeLength(sig, i);
    return i - at + 1;
  }
  return 1;
}

std::string makeString(Input& in) {
  std::string s;
  size_t len = in.byte() % 8;
  // Lowercase letters keep the text valid as a string and also as an object path element. A length
  // of 0 is fine for both, as the path is then just "/".
  for (size_t i = 0; i < len; ++i) s += static_cast<char>('a' + in.byte() % 26);
  return s;
}

// Appends one value of the complete type sig; false if sd-bus refused.
bool fill(sd_bus_message* m, const std::string& sig, Input& in, int depth) {
  // sig must hold exactly one complete type, because only its first letter selects the case. A
  // false return may leave containers open in m, so the caller must not seal the message
  // afterwards.
  char c = sig[0];
  switch (c) {
    case 'y': {
      uint8_t v = in.byte();
      return sd_bus_message_append_basic(m, c, &v) >= 0;
    }
    case 'b': {
      // sd-bus reads a boolean through an int pointer, so a one-byte variable would be too small
      // here.
      int v = in.byte() & 1;
      return sd_bus_message_append_basic(m, c, &v) >= 0;
    }
    case 'n':
    case 'q': {
      uint16_t v = uint16_t(in.byte() << 8 | in.byte());
      return sd_bus_message_append_basic(m, c, &v) >= 0;
    }
    case 'i':
    case 'u': {
      // Two input bytes cover the extremes cheaply: one fills the top 8 bits, which include the
      // sign, the other the low 8, and the 16 between stay zero.
      uint32_t v = uint32_t(in.byte()) << 24 | in.byte();
      return sd_bus_message_append_basic(m, c, &v) >= 0;
    }
    case 'x':
    case 't':
    case 'd': {
      uint64_t v = 0;
      // The first byte read ends up highest, so for a 'd' the bytes 7F F8 followed by zeros make a
      // NaN.
      for (int i = 0; i < 8; ++i) v = v << 8 | in.byte();
      return sd_bus_message_append_basic(m, c, &v) >= 0;
    }
    case 's': {
      std::string s = makeString(in);
      return sd_bus_message_append_basic(m, c, s.c_str()) >= 0;
    }
    case 'o': {
      std::string s = "/" + makeString(in);
      return sd_bus_message_append_basic(m, c, s.c_str()) >= 0;
    }
    case 'g':
      return sd_bus_message_append_basic(m, c, "s") >= 0;
    case 'v': {
      // The variant's type is invented only now, and starts at the current depth rather than 0.
      // Variants inside variants therefore count towards the same limit in makeType.
      std::string inner = makeType(in, depth);
      if (sd_bus_message_open_container(m, 'v', inner.c_str()) < 0) return false;
      if (!fill(m, inner, in, depth + 1)) return false;
      return sd_bus_message_close_container(m) >= 0;
    }
    case 'a': {
      // Taking just one complete type drops nothing for a well-formed array: "a{sv}" gives the
      // element "{sv}". The container is opened with it even when count turns out to be 0, so
      // empty arrays keep their type.
      std::string element = sig.substr(1, typeLength(sig, 1));
      if (sd_bus_message_open_container(m, 'a', element.c_str()) < 0) return false;
      int count = in.byte() % 4;
      for (int i = 0; i < count; ++i) {
        if (element[0] == '{') {
          // sd-bus wants an entry's contents without braces, so "{sv}" becomes "sv", and the loop
          // fills "s" at 0 and "v" at 1.
          std::string inner = element.substr(1, element.size() - 2);
          if (sd_bus_message_open_container(m, 'e', inner.c_str()) < 0) return false;
          for (size_t at = 0; at < inner.size();) {
            size_t len = typeLength(inner, at);
            if (!fill(m, inner.substr(at, len), in, depth + 1)) return false;
            at += len;
          }
          if (sd_bus_message_close_container(m) < 0) return false;
        } else if (!fill(m, element, in, depth + 1)) {
          return false;
        }
      }
      return sd_bus_message_close_container(m) >= 0;
    }
    case '(': {
      std::string inner = sig.substr(1, sig.size() - 2);
      if (sd_bus_message_open_container(m, 'r', inner.c_str()) < 0) return false;
      for (size_t at = 0; at < inner.size();) {
        size_t len = typeLength(inner, at);
        if (!fill(m, inner.substr(at, len), in, depth + 1)) return false;
        at += len;
      }
      return sd_bus_message_close_container(m) >= 0;
    }
  }
  return false;
}

// Equality in which a real equals itself bit for bit (NaN included).
bool same(const plist::Value& a, const plist::Value& b);
bool same(const plist::Dict& a, const plist::Dict& b) {
  if (a.size() != b.size()) return false;
  // Walks both in iteration order, which is safe with one end test because the sizes were found
  // equal above.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !same(i->second, j->second)) return false;
  }
  return true;
}
bool sameBits(double x, double y) {
  // With == a NaN would differ from itself and 0.0 would equal -0.0; comparing bytes avoids both.
  return memcmp(&x, &y, sizeof x) == 0;
}
bool same(const plist::Value& a, const plist::Value& b) {
  // Equal indexes mean both hold the same alternative, which is what lets the lines below
  // dereference b's pointers unchecked.
  if (a.v.index() != b.v.index()) return false;
  if (auto d = a.get<double>()) return sameBits(*d, *b.get<double>());
  if (auto t = a.get<plist::Date>()) return sameBits(t->seconds, b.get<plist::Date>()->seconds);
  if (auto x = a.get<plist::Array>()) {
    const auto& y = *b.get<plist::Array>();
    if (x->size() != y.size()) return false;
    for (size_t i = 0; i < x->size(); ++i) {
      if (!same((*x)[i], y[i])) return false;
    }
    return true;
  }
  if (auto x = a.get<plist::Dict>()) return same(*x, *b.get<plist::Dict>());
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  static const char* kInterfaces[] = {bus::kDistributedInterface, bus::kDistributedInterface,
                                      bus::kDarwinInterface, "org.example.Other"};
  uint8_t head = in.byte();
  const char* interface = kInterfaces[head % 4];
  const char* member = (head & 0x80) ? "Other" : bus::kMember;
  sd_bus_message* m = nullptr;
  if (sd_bus_message_new_signal(localBus(), &m, bus::kObjectPath, interface, member) < 0) abort();
  // Mostly our own argument list, so that the fuzzer spends its time inside it.
  bool ok = true;
  int arguments = 1 + in.byte() % 4;
  for (int i = 0; i < arguments && ok; ++i) {
    uint8_t pick = in.byte();
    std::string type = pick < 64 ? (i < 2 ? "s" : "a{sv}") : makeType(in, 0);
    ok = fill(m, type, in, 0);
  }
  static uint64_t cookie = 1;
  if (ok && sd_bus_message_seal(m, cookie++, 0) >= 0) {
    if (auto decoded = bus::decodeMessage(m)) {
      auto encoded = bus::encodeMessage(localBus(), *decoded);
      if (!encoded) abort();  // what decodes, travels
      sd_bus_message* again = encoded->get();
      if (sd_bus_message_seal(again, cookie++, 0) < 0) abort();
      auto twice = bus::decodeMessage(again);
      if (!twice || twice->kind != decoded->kind || twice->name != decoded->name ||
          twice->object != decoded->object || !same(twice->userInfo, decoded->userInfo)) {
        abort();
      }
    }
  }
  sd_bus_message_unref(m);
  return 0;
}
