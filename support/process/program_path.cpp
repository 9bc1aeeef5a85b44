#include "support/process/program_path.h"

#include <filesystem>
#include <stdexcept>

namespace process {

std::string runningProgram() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot read /proc/self/exe: " + ec.message());
  return self.string();
}

std::string programDirectory() {
  return std::filesystem::path(runningProgram()).parent_path().string();
}

std::string programPath(std::string_view name) {
  return programDirectory() + "/" + std::string(name);
}

}  // namespace process
