/*
 * Finds a simulated server's directory and turns Windows paths into host paths. Both Open
 * overloads end in OpenAt: the UTF-16 one converts the name first, the other supplies the root
 * from the environment. HostPath depends on the root and name that OpenAt stores, so a Server must
 * be opened before it can resolve paths.
 */
#include "simulator/server.h"

#include <cstdlib>
#include <system_error>

#include "platform/path_rules.h"
#include "simulator/text.h"

namespace tarvex::sim {

namespace fs = std::filesystem;

// An exact spelling wins where that is tried first; otherwise the first match in directory order
// is taken. An unreadable parent gives false and leaves `found` untouched.
bool FindEntryIgnoringCase(const fs::path& parent, std::string_view name, fs::path* found) {
  std::error_code ec;
#if !defined(_WIN32)
  // (Windows finds any spelling itself: there the entry's own spelling is looked up.)
  fs::path exact = parent / std::string(name);
  if (fs::exists(exact, ec)) {
    *found = exact;
    return true;
  }
#endif
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualsIgnoreCase(it->path().filename().string(), name)) {
      *found = it->path();
      return true;
    }
  }
  return false;
}

fs::path NetworkRootFromEnvironment() {
  const char* root = std::getenv("TARVEX_NETWORK_ROOT");
  // A variable that is set but empty counts as unset.
  return root && *root ? fs::path(root) : fs::path();
}

ServerError Server::Open(std::u16string_view name, Server* server, std::string* detail) {
  return Open(std::string_view(ToUtf8(name)), server, detail);
}

ServerError Server::Open(std::string_view name, Server* server, std::string* detail) {
  fs::path root = NetworkRootFromEnvironment();
  if (root.empty()) {
    *detail = "TARVEX_NETWORK_ROOT is not set";
    return ServerError::kNoNetworkRoot;
  }
  return OpenAt(root, name, server, detail);
}

ServerError Server::OpenAt(const fs::path& networkRoot, std::string_view name, Server* server,
                           std::string* detail) {
  while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.remove_prefix(1);
  // What remains must be one plain entry: "\\EXCH1" has become "EXCH1", while "EXCH1\C$" is
  // refused, and ".." would name the root's parent.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("\\/") != std::string_view::npos) {
    *detail = "bad server name \"" + std::string(name) + "\"";
    return ServerError::kNoServer;
  }
  fs::path directory;
  std::error_code ec;
  if (!FindEntryIgnoringCase(networkRoot, name, &directory) || !fs::is_directory(directory, ec)) {
    *detail = "no server " + std::string(name) + " under " + networkRoot.string();
    return ServerError::kNoServer;
  }
  // Filled locally, so a description that fails to load leaves the caller's `*server` as it was.
  Server s;
  s.networkRoot_ = networkRoot;
  s.directory_ = directory;
  s.name_ = directory.filename().string();
  if (!LoadDescription(directory, &s.description_, detail)) return ServerError::kBadDescription;
  *server = std::move(s);
  return ServerError::kNone;
}

bool Server::HostPath(std::string_view windowsPath, fs::path* host) const {
  bool unc = windowsPath.size() > 2 && (windowsPath[0] == '\\' || windowsPath[0] == '/') &&
             (windowsPath[1] == '\\' || windowsPath[1] == '/');
  // A path with neither a UNC start nor a drive letter is refused before the resolver sees it.
  if (!unc && DriveLetter(windowsPath) == 0) return false;
  PathEnvironment environment;
  // UTF-8 both ways: a narrow path is the ANSI code page on Windows, which would garble names.
  const std::u8string root = networkRoot_.u8string();
  environment.networkRoot.assign(root.begin(), root.end());
  environment.computerName = name_;  // a drive path is this server's own drive
  std::string resolved;
  if (ResolveWindowsPath(windowsPath, environment, &resolved) != win32::kSuccess) return false;
  *host = fs::path(std::u8string(resolved.begin(), resolved.end()));
  return true;
}

}  // namespace tarvex::sim
