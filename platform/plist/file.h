// Reading and writing property lists as bytes and files (XML and binary).
//
//   std::optional<plist::Value> v = plist::readFile("/tmp/prefs.plist");
//   bool ok = plist::writeFile("/tmp/out.plist", *v, plist::Format::kBinary);
//
// Readers answer nullopt for a missing or unreadable file and for bytes that
// do not parse; they never trust the input. Strings and keys read are always
// valid UTF-8 (ill-formed bytes become U+FFFD). Paths are used as given (the
// Foundation readers resolve device paths first, see foundation/device_path.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plist/value.h"

namespace plist {

enum class Format { kXml, kBinary };

// XML or binary, recognised from the bytes.
std::optional<Value> parse(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> serialize(const Value& value, Format format);

std::optional<Value> readFile(const std::string& path);
// Atomically: writes a temporary file beside `path`, then renames it over.
// False when the value cannot be serialised or the file cannot be written.
bool writeFile(const std::string& path, const Value& value, Format format = Format::kXml,
               bool atomically = true);

}  // namespace plist
