// For tests under Wine that reach a simulated server the way Tarvex reaches a real one:
// through its administrative shares (\\SERVER\D$\...) or, on the server itself, its drive
// letters.
#pragma once

#include <string>

namespace tarvex::win32 {

// Points the Wine prefix's dosdevices at $TARVEX_NETWORK_ROOT for the rest of this process:
// unc/ at the root, so \\SERVER\SHARE\... is <root>/SERVER/SHARE/..., and the drive letters
// D: to Y: at <root>/$COMPUTERNAME/X$. One prefix holds one mapping, so a process that maps
// waits for the one before it to end. Returns why it cannot map (not Wine, say), or "".
std::string MapSimulatedSharesUnderWine();

}  // namespace tarvex::win32
