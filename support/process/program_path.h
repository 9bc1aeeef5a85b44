// Where the project's programs are: every built program sits in one folder
// (bin/ of the build), so each finds its siblings beside itself.
//
//   process::Child receiver(process::programPath("ondeck-receiver"), {});
#pragma once

#include <string>
#include <string_view>

namespace process {

// The folder holding the running program. Throws std::runtime_error if the
// system does not say.
std::string programDirectory();
// The path of a program built beside the running one.
std::string programPath(std::string_view name);

}  // namespace process
