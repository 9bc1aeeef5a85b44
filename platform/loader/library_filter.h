// The filter beside an injected library: which processes it is loaded into.
//
//   MyTweak.so  + MyTweak.plist:  { Filter = { Bundles = ( "com.spotify.client" ); }; }
//
// The filter file is a property list in XML, binary or text form. A library is
// loaded into a process whose bundle identifier is one of the strings of
// Filter.Bundles; a filter without that list matches nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.h"

namespace platform {

struct LibraryFilter {
  std::vector<std::string> bundles;  // the bundle identifiers the library is for

  bool matches(std::string_view bundleIdentifier) const;
};

// The filter of the file at `path`. nullopt when the file is missing, is not
// a regular file (a FIFO or a device is not waited on), is a link that leads
// nowhere, holds more than 1 MiB, cannot be read or is not a property list;
// `error` (when given) then says why.
// A readable property list without Filter.Bundles gives an empty filter;
// entries of Bundles that are not strings are ignored.
Result<LibraryFilter> readLibraryFilter(const std::string& path);

}  // namespace platform
