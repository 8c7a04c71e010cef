// BackupFree: every list of EDBBCLI.DLL comes back here. A list freed twice, or a pointer the
// library never handed out, is the client's fault; nothing is freed then.
#include "platform/edb_api.h"
#include "simulator/allocations.h"
#include "simulator/edb/edb_codes.h"
#include "simulator/edb/edb_server.h"
#include "simulator/export_guard.h"
#include "simulator/trace.h"

using namespace tarvex::sim;
using namespace tarvex::sim::edb;

extern "C" TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL BackupFree(void* list) {
  return GuardCall(kInternal, [&]() -> int32_t {
    if (!list) return 0;
    TraceLine line("BackupFree");
    line.Ptr("list", list);
    auto freed = Allocations::Instance().FreeTraced(
        list, {BlockKind::kDatabaseNames, BlockKind::kBackupLogs, BlockKind::kLocations}, kLibrary,
        line);
    return freed == Allocations::FreeResult::kFreed ? 0 : kInvalidParameter;
  });
}
