// EDBBCLI.DLL, the Exchange 5.5 backup client library: exports exactly as the library
// defines them. Tarvex binds them at run time; the stand-in implements them.
#pragma once

#include <cstdint>

#include "platform/vendor_common.h"

struct EdbRestoreMapEntry {
  const char16_t* storedName;
  const char16_t* restoredName;
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(EdbRestoreMapEntry) == 8, "EdbRestoreMapEntry is 8 bytes");
#endif

#define EDB_CALL TARVEX_VENDOR_CALL

extern "C" {
VendorHResult EDB_CALL HrBackupPrepareW(const char16_t* server, const char16_t* component,
                                        uint32_t flags, uint32_t backupType, void** context);
VendorHResult EDB_CALL HrBackupGetDatabaseNamesW(void* context, char16_t** list, uint32_t* size);
VendorHResult EDB_CALL HrBackupGetBackupLogsW(void* context, char16_t** list, uint32_t* size);
VendorHResult EDB_CALL HrBackupOpenFileW(void* context, const char16_t* name, uint32_t readSize,
                                         uint64_t* size);
VendorHResult EDB_CALL HrBackupRead(void* context, void* buffer, uint32_t count,
                                    uint32_t* delivered);
VendorHResult EDB_CALL HrBackupClose(void* context);
VendorHResult EDB_CALL HrBackupTruncateLogs(void* context);
VendorHResult EDB_CALL BackupFree(void* list);
VendorHResult EDB_CALL HrBackupEnd(void* context);
VendorHResult EDB_CALL HrRestorePrepareW(const char16_t* server, const char16_t* component,
                                         void** context);
VendorHResult EDB_CALL HrRestoreGetDatabaseLocationsW(void* context, char16_t** locations,
                                                      uint32_t* size);
// The paths point into the locations list, which the client frees afterwards: copy them.
VendorHResult EDB_CALL HrRestoreRegisterW(
    void* context, const char16_t* checkpointPath, const char16_t* logPath, EdbRestoreMapEntry* map,
    int32_t mapCount, const char16_t* backupLogPath, uint32_t lowLog, uint32_t highLog);
VendorHResult EDB_CALL HrRestoreRegisterComplete(void* context, VendorHResult result);
VendorHResult EDB_CALL HrRestoreEnd(void* context);
}
