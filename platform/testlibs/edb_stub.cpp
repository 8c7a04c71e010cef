// A stand-in EDBBCLI.DLL for the binding and message tests: every export, none doing
// anything. Built a second time without HrRestorePrepareW.
#include "platform/edb_api.h"
#include "platform/hresult.h"
#include "platform/testlibs/testlib_messages.h"

#define STUB extern "C" TARVEX_VENDOR_EXPORT
#define NOT_IMPLEMENTED \
  { return tarvex::kENotImpl; }

STUB VendorHResult EDB_CALL HrBackupPrepareW(const char16_t*, const char16_t*, uint32_t, uint32_t,
                                             void**) NOT_IMPLEMENTED STUB VendorHResult EDB_CALL
    HrBackupGetDatabaseNamesW(void*, char16_t**,
                              uint32_t*) NOT_IMPLEMENTED STUB VendorHResult EDB_CALL
    HrBackupGetBackupLogsW(void*, char16_t**, uint32_t*) NOT_IMPLEMENTED STUB VendorHResult EDB_CALL
    HrBackupOpenFileW(void*, const char16_t*, uint32_t,
                      uint64_t*) NOT_IMPLEMENTED STUB VendorHResult EDB_CALL
    HrBackupRead(void*, void*, uint32_t, uint32_t*) NOT_IMPLEMENTED STUB VendorHResult EDB_CALL
    HrBackupClose(void*) NOT_IMPLEMENTED STUB VendorHResult EDB_CALL
    HrBackupTruncateLogs(void*) NOT_IMPLEMENTED STUB VendorHResult EDB_CALL
    BackupFree(void*) NOT_IMPLEMENTED STUB VendorHResult EDB_CALL HrBackupEnd(void*) NOT_IMPLEMENTED
#if !defined(TESTLIB_LACKING_EXPORT)
    STUB VendorHResult EDB_CALL
    HrRestorePrepareW(const char16_t*, const char16_t*, void**) NOT_IMPLEMENTED
#endif
    STUB VendorHResult EDB_CALL HrRestoreGetDatabaseLocationsW(
        void*, char16_t**, uint32_t*) NOT_IMPLEMENTED STUB VendorHResult EDB_CALL
    HrRestoreRegisterW(void*, const char16_t*, const char16_t*, EdbRestoreMapEntry*, int32_t,
                       const char16_t*, uint32_t, uint32_t)
NOT_IMPLEMENTED
STUB VendorHResult EDB_CALL HrRestoreRegisterComplete(void*, VendorHResult)
NOT_IMPLEMENTED
STUB VendorHResult EDB_CALL HrRestoreEnd(void*) NOT_IMPLEMENTED
#if !defined(_WIN32)
    extern "C" const char* MessageTableLookup(uint32_t code) {
  using namespace tarvex::testlib;
  return code == kEdbCode ? kEdbText : nullptr;
}
#endif
