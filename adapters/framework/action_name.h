// The name of an adapter's function or constant passed as a template
// argument, as the install report shows it: the unqualified name the source
// gives it ("sendsFetchOndeck"), a constant's value ("7"), or null for
// nullptr (no action).
//
//   const char* name = actionName<skipHandler>();   // "skipHandler"
//
// The name is read from the compiler's description of the function template
// instance, once per argument, and kept for the life of the process.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace adapters {

namespace detail {

template <auto F>
constexpr std::string_view describedTemplate() {
  return __PRETTY_FUNCTION__;
}

// "... [with auto F = adapters::x::{anonymous}::name; ...]" (GCC) or
// "... [F = &adapters::x::(anonymous namespace)::name]" (Clang): the part
// after the last "::" of what F stands for, without an address-of sign.
constexpr std::string_view unqualifiedArgument(std::string_view described) {
  constexpr std::string_view kMark = "F = ";
  size_t start = described.find(kMark);
  if (start == std::string_view::npos) return "?";
  start += kMark.size();
  size_t end = described.find_first_of(";]", start);
  std::string_view arg = described.substr(start, end - start);
  if (size_t colons = arg.rfind("::"); colons != std::string_view::npos) {
    arg.remove_prefix(colons + 2);
  }
  if (arg.starts_with('&')) arg.remove_prefix(1);
  return arg;
}

}  // namespace detail

template <auto F>
const char* actionName() {
  if constexpr (std::is_null_pointer_v<decltype(F)>) {
    return nullptr;
  } else {
    static const std::string name(detail::unqualifiedArgument(detail::describedTemplate<F>()));
    return name.c_str();
  }
}

}  // namespace adapters
