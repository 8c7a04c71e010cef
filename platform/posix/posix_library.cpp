/*
 * Loads libraries by Windows rules for names and reports failures as Win32 codes.
 * PosixOs::LoadLibrary first tells paths from bare names: a path is resolved to a host file, while
 * a bare name goes to dlopen's own search. A successful load is wrapped in a PosixModule, which
 * looks up symbols and messages through the handle it holds. After a failed load the helpers look
 * at the disk, only to choose the error code.
 */
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "platform/path_rules.h"
#include "platform/posix/posix_os.h"
#include "platform/posix/scoped_fd.h"
#include "platform/vendor_common.h"

namespace tarvex::posix {

namespace {

// A message as FormatMessage's width mask leaves it: one line.
std::string OneLine(const char* text) {
  std::string line;
  for (const char* p = text; *p != '\0'; ++p) {
    // The CR of a CR LF pair is dropped and its LF becomes the space, so "a\r\nb\r\n" gives "a b "
    // and, after the trim below, "a b".
    if (*p == '\r' && p[1] == '\n') continue;
    line += (*p == '\r' || *p == '\n') ? ' ' : *p;
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

class PosixModule : public Module {
 public:
  explicit PosixModule(ScopedDlHandle handle) : handle_(std::move(handle)) {}
  PosixModule(const PosixModule&) = delete;
  PosixModule& operator=(const PosixModule&) = delete;

  void* Symbol(const char* name) override {
    if (name == nullptr) return nullptr;
    return dlsym(handle_.get(), name);
  }

  // Calls the library's own MessageTableLookup export, found afresh each time. A missing export, a
  // null text, a text that is blank after trimming and a failed allocation all give nullopt.
  std::optional<std::string> Message(uint32_t code) override {
    auto lookup =
        reinterpret_cast<MessageTableLookupFn>(dlsym(handle_.get(), "MessageTableLookup"));
    if (lookup == nullptr) return std::nullopt;
    const char* text = lookup(code);
    if (text == nullptr) return std::nullopt;
    try {
      std::string line = OneLine(text);
      if (line.empty()) return std::nullopt;
      return line;
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }

 private:
  ScopedDlHandle handle_;
};

bool IsFile(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a library counts as a file; a directory does not.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Why a file that exists would not load: not a library of this machine's kind (193), or a
// library whose own needs are missing (126, as Windows says for a missing dependency).
Win32Error WhyNotLoaded(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char ident[5] = {};
  in.read(ident, sizeof ident);
  // An empty or unreadable file yields fewer than five bytes and so counts as a bad format.
  if (in.gcount() != sizeof ident || std::string_view(ident, 4) !=
                                         "\x7f"
                                         "ELF") {
    return win32::kBadExeFormat;
  }
  // The fifth byte of an ELF file is its class, 1 for 32-bit and 2 for 64-bit, so a 32-bit library
  // in a 64-bit process ends as kBadExeFormat.
  const char ourClass = sizeof(void*) == 8 ? 2 : 1;
  return ident[4] == ourClass ? win32::kModNotFound : win32::kBadExeFormat;
}

// Where dlopen would have found a bare name, so that a failed load can tell a missing
// library from one that can't be loaded.
std::optional<std::string> FindBareName(const std::string& name) {
  std::vector<std::string> directories;
  if (const char* list = std::getenv("LD_LIBRARY_PATH")) {
    std::string all(list);
    size_t begin = 0;
    // The bound is inclusive so that an empty last entry counts: "/a:" has size 3, gives "/a",
    // then begins at 3 and adds ".".
    while (begin <= all.size()) {
      size_t end = all.find(':', begin);
      if (end == std::string::npos) end = all.size();
      directories.push_back(end > begin ? all.substr(begin, end - begin) : ".");
      begin = end + 1;
    }
  }
  for (const char* standard : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) {
    directories.push_back(standard);
  }
  for (const std::string& directory : directories) {
    std::string candidate = directory + "/" + name;
    if (IsFile(candidate)) return candidate;
  }
  return std::nullopt;
}

bool NamesAPath(std::string_view path) {
  if (path.find_first_of("\\/") != std::string_view::npos) return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

// *module is assigned only on success; after any error it still holds what the caller had there.
Win32Error PosixOs::LoadLibrary(const char* path, std::unique_ptr<Module>* module) {
  if (path == nullptr || module == nullptr) return win32::kInvalidParameter;
  if (*path == '\0') return win32::kModNotFound;
  try {
    std::string target = path;
    const bool isPath = NamesAPath(target);
    if (isPath) {
      std::string host;
      if (Win32Error e = ResolveWindowsPath(target, PathEnvironment::FromProcess(), &host);
          e != win32::kSuccess) {
        return e;
      }
      // Keeps dlopen from searching for a name that was meant as a path.
      target = host.find('/') == std::string::npos ? "./" + host : host;
    }
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving references in libraries loaded afterwards.
    ScopedDlHandle handle(dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle.valid()) {
      std::optional<std::string> found =
          isPath ? (IsFile(target) ? std::optional<std::string>(target) : std::nullopt)
                 : FindBareName(target);
      return found ? WhyNotLoaded(*found) : win32::kModNotFound;
    }
    std::unique_ptr<Module> made(new (std::nothrow) PosixModule(std::move(handle)));
    if (!made) return win32::kNotEnoughMemory;
    *module = std::move(made);
    return win32::kSuccess;
  } catch (const std::bad_alloc&) {
    return win32::kNotEnoughMemory;
  }
}

}  // namespace tarvex::posix
