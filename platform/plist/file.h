// Reading and writing property lists as bytes and files (XML and binary).
//
//   std::optional<plist::Value> v = plist::readFile("/tmp/prefs.plist");
//   platform::Result<void> w = plist::writeFile("/tmp/out.plist", *v, plist::Format::kBinary);
//
// Readers answer nullopt for a missing or unreadable file, one beyond the
// size limit, and bytes that do not parse; they never trust the input. A
// binary list's objects shared by reference are read once each, and what one
// list may expand to is bounded. Reading time is linear in the file's size. Strings and keys read
// are always valid UTF-8 (ill-formed bytes become U+FFFD). Paths are used as given (the Foundation
// readers resolve device paths first, see foundation/device_path.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error/result.h"
#include "plist/value.h"

namespace plist {

enum class Format { kXml, kBinary };

// XML or binary, recognised from the bytes.
std::optional<Value> parse(std::span<const uint8_t> bytes);
std::optional<std::vector<uint8_t>> serialize(const Value& value, Format format);

// The most a property-list file may hold; a larger one is not read at all.
// Preference and filter files hold a few entries; this leaves them room for
// some twenty thousand, and keeps reading one within a tenth of a second
// (libplist's XML reader slows down more than linearly: 4 MB of keys take
// 0.8 s, 60 MB over three minutes).
inline constexpr uint64_t kMaxFileBytes = uint64_t{1} << 20;

// The bytes of the regular file at `path`, read without blocking (a FIFO or
// a device is refused, not waited on); the error when it is missing, is not
// a regular file, cannot be read or holds more than maxBytes.
platform::Result<std::vector<uint8_t>> readBytes(const std::string& path, uint64_t maxBytes);
std::optional<Value> readFile(const std::string& path, uint64_t maxBytes = kMaxFileBytes);
// Atomically: writes a temporary file beside `path`, then renames it over.
// Fails when the value cannot be serialised or the file cannot be written;
// a temporary file is never left behind.
platform::Result<void> writeFile(const std::string& path, const Value& value,
                                 Format format = Format::kXml, bool atomically = true);

}  // namespace plist
