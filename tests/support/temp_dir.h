// A temporary folder that is removed, with everything in it, when the
// object goes (for PLATFORM_ROOT, output folders, sockets).
//
//   testsupport::TempDir root;
//   writeFile(root.path() + "/var/mobile/x.plist", ...);
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();  // throws std::runtime_error on failure
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;  // absolute path of the folder
};

}  // namespace testsupport
