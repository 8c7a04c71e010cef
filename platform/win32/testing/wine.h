// For tests that say where Wine differs from Windows: whether this process runs under Wine.
#pragma once

namespace tarvex::win32 {

bool RunningUnderWine();

}  // namespace tarvex::win32
