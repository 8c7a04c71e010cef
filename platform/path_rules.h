// How Windows paths map onto the POSIX stand-in of a network of servers.
//
// `\` and `/` both separate. `\\SERVER\SHARE\rest` is `<networkRoot>/SERVER/SHARE/rest`; a
// drive path `X:\rest` is `<networkRoot>/<computerName>/X$/rest`; `\rest` is on drive C of
// the local computer; a path that begins with a single `/` is a POSIX path as it stands; a
// relative path stays relative. SERVER, SHARE, the computer name and the drive letter match
// existing directories without regard to case; `..` never climbs above a share's root.
// Portable (std::filesystem only), so that the POSIX backend and the simulator share it.
#pragma once

#include <string>
#include <string_view>

#include "platform/os.h"

namespace tarvex {

struct PathEnvironment {
  std::string networkRoot;   // $TARVEX_NETWORK_ROOT; empty when unset
  std::string computerName;  // $COMPUTERNAME, else the host name
  // The environment as the process has it now (read at each call).
  static PathEnvironment FromProcess();
};

// Maps a narrow (UTF-8) Windows path to a host path. Fails with kBadNetPath (53) for a
// missing server or a bad server/share name, kBadNetName (67) for a missing share,
// kPathNotFound (3) for a drive path without a network root, kHrFilenameExcedRange (206) for
// a path or name too long, kHrInvalidName (123) for a name with a character Windows refuses.
// Neither the file nor its directory need exist: past the first missing name the names are
// kept as given, and opening the result tells which one is missing.
Win32Error ResolveWindowsPath(std::string_view path, const PathEnvironment& environment,
                              std::string* hostPath);

// The name of the host, which stands for the local computer when COMPUTERNAME is unset.
// Each backend supplies it (the only OS call the path rules need).
std::string HostName();

}  // namespace tarvex
