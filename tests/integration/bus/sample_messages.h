// Distributed messages carrying every property-list type, posted by one
// process and checked by another.
#pragma once

#include <string>
#include <vector>

#include "bus/transport.h"

namespace bustest {

// Builds four distributed messages that share the given name and between them hold strings,
// booleans, integers, reals, data, dates, arrays and dictionaries, some empty and some nested. The
// contents are fixed, so two processes that pass the same name get equal lists and can compare
// them in order.
inline std::vector<bus::Message> sampleMessages(const std::string& name) {
  using plist::Value;
  plist::Data bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(i));
  Value deep("bottom");
  // Each pass wraps the value so far in a one-element array, so the string ends up 30 arrays deep.
  for (int i = 0; i < 30; ++i) deep = Value(plist::Array{deep});
  // The integer is -(2^53 + 1), which a double cannot hold exactly, so a detour through floating
  // point would show. Likewise 3.0 shows a real that came back as an integer.
  return {
      {bus::Kind::Distributed, name, "", {}},
      {bus::Kind::Distributed, name, "sender.object", {{"s", Value("Sigur Rós ☃")}}},
      {bus::Kind::Distributed,
       name,
       "",
       {{"true", Value(true)},
        {"false", Value(false)},
        {"int", Value(int64_t{-9007199254740993})},
        {"real", Value(0.1)},
        {"real3", Value(3.0)},
        {"data", Value(bytes)},
        {"empty", Value(plist::Data{})},
        {"date", Value(plist::Date{599529600.5})}}},
      {bus::Kind::Distributed,
       name,
       "",
       {{"array", Value(plist::Array{Value("a"), Value(int64_t{1}), Value(plist::Array{}),
                                     Value(plist::Dict{{"k", Value(false)}})})},
        {"dict", Value(plist::Dict{
                     {"metadata", Value(plist::Dict{{"title", Value("T")},
                                                    {"artwork", Value(plist::Data(70000, 7))}})}})},
        {"deep", deep}}},
  };
}

}  // namespace bustest
