// A simulated server as a library call meets it: its directory under the network root, its
// description, and the host places of its drive paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "simulator/description.h"

namespace tarvex::sim {

enum class ServerError {
  kNone,
  kNoNetworkRoot,   // TARVEX_NETWORK_ROOT is unset
  kNoServer,        // no such directory under the network root (or a bad server name)
  kBadDescription,  // the directory has no readable description
};

class Server {
 public:
  // Finds `$TARVEX_NETWORK_ROOT/<name>/` (the name matched without regard to case; leading
  // backslashes, as in "\\EXCH1", are allowed) and loads its description.
  [[nodiscard]] static ServerError Open(std::u16string_view name, Server* server,
                                        std::string* detail);
  [[nodiscard]] static ServerError Open(std::string_view name, Server* server, std::string* detail);
  // The same below an explicit network root (the tool's --root).
  [[nodiscard]] static ServerError OpenAt(const std::filesystem::path& networkRoot,
                                          std::string_view name, Server* server,
                                          std::string* detail);

  const std::filesystem::path& directory() const { return directory_; }
  const std::filesystem::path& networkRoot() const { return networkRoot_; }
  // The server's name as its directory spells it.
  const std::string& name() const { return name_; }
  const ServerDescription& description() const { return description_; }
  ServerDescription& description() { return description_; }

  // The host path of a drive path of this server ("D:\x" is `<directory>/D$/x`) or of a UNC
  // path through the network root ("\\OTHER\C$\x"). Fails (false) for a path that is neither,
  // or one that the path rules refuse.
  [[nodiscard]] bool HostPath(std::string_view windowsPath, std::filesystem::path* host) const;

 private:
  std::filesystem::path networkRoot_;
  std::filesystem::path directory_;
  std::string name_;
  ServerDescription description_;
};

// Finds a directory entry of `parent` named `name` without regard to case.
bool FindEntryIgnoringCase(const std::filesystem::path& parent, std::string_view name,
                           std::filesystem::path* found);

// The network root of the process environment, empty when unset.
std::filesystem::path NetworkRootFromEnvironment();

}  // namespace tarvex::sim
