// Checked string formatting: printf directives plus %@, each checked against
// the C++ type of its argument before anything is printed.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "foundation/NSException.h"
#include "foundation/NSString.h"

namespace foundation {
namespace {

using Kind = FormatArg::Kind;

// Wording for the error messages only. The size matters just for integers, and one that is not 8
// bytes is described as 32-bit.
const char* kindName(const FormatArg& a) {
  switch (a.kind) {
    case Kind::kSigned:
      return a.size == 8 ? "a 64-bit signed integer" : "a 32-bit signed integer";
    case Kind::kUnsigned:
      return a.size == 8 ? "a 64-bit unsigned integer" : "a 32-bit unsigned integer";
    case Kind::kFloating:
      return "a floating-point number";
    case Kind::kCString:
      return "a C string";
    case Kind::kObject:
      return "an object";
    case Kind::kPointer:
      return "a pointer";
  }
  return "an argument";
}

// One parsed directive.
struct Spec {
  // Kept in the order written, repeats included; a negative '*' width also adds a '-' here.
  // printfSpec() later drops repeats.
  std::string flags;   // any of "-+ #0"
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  std::string length;  // "", "hh", "h", "l", "ll", "q", "z", "t", "j", "L"
  char conversion = 0;
};

// Walks the format once. run() copies plain text and finds each '%', parse() reads the modifiers,
// and emit() takes the value, checks its kind and appends the result to out_. Both parse() and
// emit() draw from next_, so a '*' argument is used up before the value it applies to. The format
// and the arguments are borrowed and must outlive the object, which is good for one run(): the
// text is moved out and next_ is not reset.
class Formatter {
 public:
  Formatter(std::string_view format, const FormatArg* args, size_t count)
      : format_(format), args_(args), count_(count) {}

  std::string run() {
    size_t i = 0;
    while (i < format_.size()) {
      char c = format_[i];
      if (c != '%') {
        out_ += c;
        ++i;
        continue;
      }
      // The directive's text, for messages: '%', its modifiers, one conversion.
      size_t end = i + 1;
      // This scan only collects text for messages; parse() reads the same characters again from i.
      // It accepts more than parse() does, so a refused directive such as "%1$@" is still quoted
      // whole.
      while (end < format_.size() &&
             std::string_view("-+ #0123456789.*$'hlqztjL").find(format_[end]) !=
                 std::string_view::npos) {
        ++end;
      }
      if (end < format_.size()) ++end;
      directive_ = std::string(format_.substr(i, end - i));
      ++number_;
      ++i;
      // parse() moves i past the conversion character, so the loop goes on with the text after the
      // directive.
      emit(parse(i));
    }
    // A surplus argument belongs to no directive, so the message must not name the last one.
    directive_.clear();
    if (next_ < count_) fail("there are more arguments than directives");
    return std::move(out_);
  }

 private:
  // Raises instead of returning, so callers need no path for a failed check. Text already in out_
  // does not reach the caller.
  [[noreturn]] void fail(const std::string& why) {
    std::string reason = "NSStringWithFormat(\"" + std::string(format_) + "\"): ";
    if (!directive_.empty())
      reason += "directive " + std::to_string(number_) + " (" + directive_ + ") ";
    NSRaise(NSInvalidArgumentException, reason + why);
  }

  // Hands out the arguments strictly in order, each once. The count is tested before args_ is
  // touched, so a null array is fine when the count is 0.
  const FormatArg& take() {
    if (next_ >= count_) fail("has no argument");
    return args_[next_++];
  }

  int takeInt() {
    const FormatArg& a = take();
    if ((a.kind != Kind::kSigned && a.kind != Kind::kUnsigned) || a.size != 4)
      fail(std::string("takes an int for '*' but was given ") + kindName(a));
    return a.kind == Kind::kSigned ? static_cast<int>(a.i) : static_cast<int>(a.u);
  }

  // Answers 0 when there is no digit at i. The limit is tested after each digit, so n cannot
  // overflow: 100000 passes, 100001 raises.
  int number(size_t& i) {
    long long n = 0;
    while (i < format_.size() && format_[i] >= '0' && format_[i] <= '9') {
      n = n * 10 + (format_[i] - '0');
      if (n > 100000) fail("has a width or precision that is too large");
      ++i;
    }
    return static_cast<int>(n);
  }

  Spec parse(size_t& i) {
    Spec s;
    // Answers '\0' past the end, so the lookahead below needs no bounds checks of its own.
    auto at = [&](size_t k) { return k < format_.size() ? format_[k] : '\0'; };
    // A leading 0 is a flag, which is why a width starts at 1 to 9 below: "%08d" gives flags "0"
    // and width 8.
    while (std::string_view("-+ #0").find(at(i)) != std::string_view::npos && at(i) != '\0') {
      s.flags += at(i++);
    }
    if (at(i) == '*') {
      ++i;
      s.width = -2;  // read below, in argument order
    } else if (at(i) >= '1' && at(i) <= '9') {
      s.width = number(i);
      // "%1$@" looks like a width of 1 until the '$' is seen.
      if (at(i) == '$') fail("uses positional arguments, which are not supported");
    }
    if (s.width == -2) {
      int w = takeInt();
      // As in printf, a negative '*' width means left-aligned: -5 becomes the flag '-' and width
      // 5. INT32_MIN has no positive counterpart in an int, so it becomes 0.
      if (w < 0) {
        s.flags += '-';
        w = w == INT32_MIN ? 0 : -w;
      }
      // A '*' width that is too large is capped, whereas one written in the format raises in
      // number().
      s.width = w > 100000 ? 100000 : w;
    }
    if (at(i) == '.') {
      ++i;
      if (at(i) == '*') {
        ++i;
        int p = takeInt();
        // A negative '*' precision counts as none given, the printf rule.
        s.precision = p < 0 ? -1 : (p > 100000 ? 100000 : p);
      } else {
        // A '.' without digits means precision 0, so "%.f" prints 2.7 as "3".
        s.precision = number(i);
      }
    }
    // The two-letter modifiers must come before their one-letter beginnings; otherwise "%lld"
    // would match "l" and leave the second 'l' as the conversion.
    for (const char* len : {"hh", "ll", "h", "l", "q", "z", "t", "j", "L"}) {
      std::string_view l(len);
      if (format_.substr(i, l.size()) == l) {
        s.length = l;
        i += l.size();
        break;
      }
    }
    if (i >= format_.size()) fail("is incomplete");
    s.conversion = format_[i++];
    return s;
  }

  // The printf directive for one value, built from parsed parts only.
  // Flags that a conversion does not define are dropped.
  static std::string printfSpec(const Spec& s, const char* length, char conversion) {
    // C leaves some pairs undefined, such as '#' with d or '0' with c, so each conversion keeps
    // only its own flags.
    std::string_view allowed = conversion == 'c'                          ? "-"
                               : (conversion == 'd' || conversion == 'i') ? "-+ 0"
                               : std::string_view("uxXo").find(conversion) != std::string_view::npos
                                   ? "-#0"
                                   : "-+ #0";
    std::string p = "%";
    for (char f : s.flags) {
      if (allowed.find(f) != std::string_view::npos && p.find(f) == std::string::npos) p += f;
    }
    if (s.width >= 0) p += std::to_string(s.width);
    if (s.precision >= 0) p += "." + std::to_string(s.precision);
    // The length is the caller's, not s.length, because it has to match the C++ type handed to
    // print(): "%hhd" becomes "%lld".
    return p + length + conversion;
  }

  // The compiler cannot check spec against T here, so each caller must pair them correctly. Text
  // of up to 127 characters fits the stack buffer; longer text is printed a second time into a
  // string of the length snprintf reported.
  template <class T>
  void print(const std::string& spec, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) fail("could not be printed");
    if (static_cast<size_t>(n) < sizeof small) {
      out_.append(small, static_cast<size_t>(n));
      return;
    }
    // The extra byte is for the terminator snprintf writes; it is not appended.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out_.append(big.data(), static_cast<size_t>(n));
  }

  // Text with printf's precision (bytes) and width rules for %s.
  void pad(const Spec& s, std::string_view text) {
    // Cutting comes before padding: "%5.3s" turns "abcdef" into two spaces and "abc".
    if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision))
      text = text.substr(0, static_cast<size_t>(s.precision));
    size_t width = s.width > 0 ? static_cast<size_t>(s.width) : 0;
    size_t fill = width > text.size() ? width - text.size() : 0;
    bool left = s.flags.find('-') != std::string::npos;
    if (!left) out_.append(fill, ' ');
    out_ += text;
    if (left) out_.append(fill, ' ');
  }

  void emit(const Spec& s) {
    // All six modifiers ask for an 8-byte argument here; "h", "hh" and no modifier ask for 4
    // bytes.
    const bool wide = s.length == "l" || s.length == "ll" || s.length == "q" || s.length == "z" ||
                      s.length == "t" || s.length == "j";
    switch (s.conversion) {
      case '%':
        out_ += '%';
        return;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
      case 'c': {
        if (s.length == "L" || (s.conversion == 'c' && !s.length.empty()))
          fail("has a length modifier that is not supported");
        const FormatArg& a = take();
        if (a.kind != Kind::kSigned && a.kind != Kind::kUnsigned)
          fail(std::string("takes an integer but was given ") + kindName(a));
        size_t expected = wide ? 8 : 4;
        if (a.size != expected)
          fail(std::string("takes a ") + (wide ? "64" : "32") + "-bit integer but was given " +
               kindName(a));
        // Signed and unsigned arguments are both accepted, whatever the conversion; only the size
        // must agree. The directive then decides how the bits are read.
        unsigned long long bits =
            a.kind == Kind::kSigned ? static_cast<unsigned long long>(a.i) : a.u;
        if (s.conversion == 'c') {
          // Only the low byte counts: 321 prints as 'A' (65). A zero byte is kept too, since
          // print() appends by count.
          print(printfSpec(s, "", 'c'), static_cast<int>(static_cast<unsigned char>(bits)));
          return;
        }
        bool isSigned = s.conversion == 'd' || s.conversion == 'i';
        if (isSigned) {
          long long v = static_cast<long long>(bits);
          // The low 32 bits are read again as signed, so an unsigned 4294967295 prints as -1. "h"
          // and "hh" then narrow further: 70000 becomes 4464, 200 becomes -56.
          if (!wide) v = static_cast<int>(static_cast<uint32_t>(bits));
          if (s.length == "h") v = static_cast<short>(v);
          if (s.length == "hh") v = static_cast<signed char>(v);
          print(printfSpec(s, "ll", s.conversion), v);
        } else {
          unsigned long long v = bits;
          // Drops the upper half that widening a negative int filled with ones: -1 prints as
          // 4294967295 with "%u".
          if (!wide) v = static_cast<uint32_t>(bits);
          if (s.length == "h") v = static_cast<unsigned short>(v);
          if (s.length == "hh") v = static_cast<unsigned char>(v);
          print(printfSpec(s, "ll", s.conversion), v);
        }
        return;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        // "l" changes nothing for floating-point conversions in C, so it is accepted and left out
        // of the spec.
        if (!s.length.empty() && s.length != "l")
          fail("has a length modifier that is not supported");
        const FormatArg& a = take();
        if (a.kind != Kind::kFloating)
          fail(std::string("takes a floating-point number but was given ") + kindName(a));
        print(printfSpec(s, "", s.conversion), a.d);
        return;
      }
      case 's': {
        if (!s.length.empty()) fail("has a length modifier that is not supported");
        const FormatArg& a = take();
        if (a.kind != Kind::kCString)
          fail(std::string("takes a C string but was given ") + kindName(a));
        pad(s, a.s ? a.text : std::string_view("(null)"));
        return;
      }
      case '@': {
        if (!s.length.empty()) fail("has a length modifier that is not supported");
        const FormatArg& a = take();
        if (a.kind != Kind::kObject)
          fail(std::string("takes an object but was given ") + kindName(a));
        pad(s, NSDescription(a.obj));
        return;
      }
      case 'p': {
        if (!s.length.empty()) fail("has a length modifier that is not supported");
        const FormatArg& a = take();
        const void* p;
        if (a.kind == Kind::kPointer)
          p = a.p;
        else if (a.kind == Kind::kObject)
          p = a.obj;
        else if (a.kind == Kind::kCString)
          p = a.s;
        else
          fail(std::string("takes a pointer but was given ") + kindName(a));
        char buf[32];
        // The form of "%p" differs between C libraries, so the address is built as hex digits;
        // null gives "0x0".
        std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
        Spec text = s;
        // A precision would make pad() cut digits off the address.
        text.precision = -1;
        pad(text, buf);
        return;
      }
      default:
        // "%n" ends up here as well: no case writes through an argument.
        fail("is not a supported directive");
    }
  }

  std::string_view format_;
  const FormatArg* args_;
  size_t count_;
  size_t next_ = 0;
  std::string out_;
  std::string directive_;
  size_t number_ = 0;
};

}  // namespace

std::string formatChecked(std::string_view format, const FormatArg* args, size_t count) {
  return Formatter(format, args, count).run();
}

}  // namespace foundation
