// A fresh temporary directory that is the current directory for one test, so Tarvex.log
// and any files a test makes stay out of the build tree.
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/testing/scoped_temp_dir.h"

namespace tarvex::testing {

class ScopedTestDirectory {
 public:
  ScopedTestDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory_.path());
  }
  ~ScopedTestDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScopedTestDirectory(const ScopedTestDirectory&) = delete;
  ScopedTestDirectory& operator=(const ScopedTestDirectory&) = delete;

  const std::filesystem::path& path() const { return directory_.path(); }

 private:
  std::filesystem::path previous_;
  ScopedTempDir directory_;  // removed after the current directory has moved back
};

}  // namespace tarvex::testing
