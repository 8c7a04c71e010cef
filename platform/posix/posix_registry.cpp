#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <string>

#include "platform/posix/posix_os.h"
#include "platform/posix/reg_file.h"
#include "platform/unicode_text.h"

namespace tarvex::posix {

namespace {

bool IsStringType(uint32_t type) {
  return type == win32::kRegSz || type == win32::kRegExpandSz || type == win32::kRegMultiSz;
}

// The data as the narrow query hands it out: string types in the narrow code page, their
// size counting its bytes (a missing terminator stays missing).
std::string NarrowData(const RegistryValue& value) {
  if (!IsStringType(value.type)) return std::string(value.data.begin(), value.data.end());
  std::u16string wide;
  wide.reserve(value.data.size() / 2);
  for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
    wide += static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
  }
  return Utf16ToUtf8(wide);
}

class ImageKey : public RegistryKey {
 public:
  explicit ImageKey(RegistryKeyValues values) : values_(std::move(values)) {}

  Win32Error QueryValue(const char* name, uint32_t* type, void* buffer, uint32_t* size) override {
    if (buffer != nullptr && size == nullptr) return win32::kInvalidParameter;
    try {
      auto it = values_.values.find(FoldCase(name == nullptr ? "" : name));
      if (it == values_.values.end()) return win32::kFileNotFound;
      const std::string data = NarrowData(it->second);
      if (type != nullptr) *type = it->second.type;
      if (size == nullptr) return win32::kSuccess;
      if (data.size() > 0xFFFFFFFFu) return win32::kNotEnoughMemory;
      const uint32_t needed = static_cast<uint32_t>(data.size());
      if (buffer == nullptr) {
        *size = needed;
        return win32::kSuccess;
      }
      if (*size < needed) {
        *size = needed;
        return win32::kMoreData;
      }
      std::copy(data.begin(), data.end(), static_cast<char*>(buffer));
      *size = needed;
      return win32::kSuccess;
    } catch (const std::bad_alloc&) {
      return win32::kNotEnoughMemory;
    }
  }

 private:
  RegistryKeyValues values_;
};

// A file that can't be used is said once on standard error (never in the log, which holds
// only the program's own lines); once more only when it has changed.
void ReportUnusable(const std::string& path, const std::string& content,
                    const std::string& problem) {
  static std::mutex mutex;
  static std::set<std::string>* reported = new std::set<std::string>;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string seen = path + '\n' + std::to_string(std::hash<std::string>{}(content));
  if (!reported->insert(seen).second) return;
  std::fprintf(stderr, "Tarvex: registry file %s ignored: %s\n", path.c_str(), problem.c_str());
  std::fflush(stderr);
}

// The registry as the file named by TARVEX_REGISTRY has it now; no file, an empty one.
RegistryImage LoadImage() {
  RegistryImage image;
  const char* path = std::getenv("TARVEX_REGISTRY");
  if (path == nullptr || *path == '\0') return image;
  std::ifstream in(path, std::ios::binary);
  if (!in) return image;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    ReportUnusable(path, "", "read failed");
    return image;
  }
  const std::string content = bytes.str();
  std::string problem;
  if (!ParseRegistryFile(content, &image, &problem)) ReportUnusable(path, content, problem);
  return image;
}

}  // namespace

Win32Error PosixOs::OpenLocalMachineKey(const char* subKey, uint32_t /*access*/,
                                        std::unique_ptr<RegistryKey>* key) {
  if (key == nullptr) return win32::kInvalidParameter;
  try {
    RegistryImage image = LoadImage();
    auto it = image.find(FoldKeyPath(subKey == nullptr ? "" : subKey));
    if (it == image.end()) {
      // HKEY_LOCAL_MACHINE itself is always there.
      if (FoldKeyPath(subKey == nullptr ? "" : subKey).empty()) {
        *key = std::make_unique<ImageKey>(RegistryKeyValues{});
        return win32::kSuccess;
      }
      return win32::kFileNotFound;
    }
    *key = std::make_unique<ImageKey>(std::move(it->second));
    return win32::kSuccess;
  } catch (const std::bad_alloc&) {
    return win32::kNotEnoughMemory;
  }
}

}  // namespace tarvex::posix
