// Where the project's programs are: every built program sits in one folder
// (bin/ of the build), so each finds its siblings beside itself.
//
//   process::Child receiver(process::programPath("ondeck-receiver"), {});
#pragma once

#include <string>
#include <string_view>

namespace process {

// The path of the running program (to start another copy of it), and the
// folder holding it. Both throw std::runtime_error if the system does not say.
std::string runningProgram();
std::string programDirectory();
// The path of a program built beside the running one.
std::string programPath(std::string_view name);

}  // namespace process
