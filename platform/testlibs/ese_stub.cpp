// A stand-in ESEBCLI2.DLL for the binding and message tests: every export, none doing
// anything. Built a second time without HrESESnapshotStop.
#include "platform/ese_api.h"
#include "platform/hresult.h"
#include "platform/testlibs/testlib_messages.h"

#define STUB extern "C" TARVEX_VENDOR_EXPORT
#define NOT_IMPLEMENTED \
  { return tarvex::kENotImpl; }

STUB VendorHResult ESE_CALL HrESEBackupRestoreGetRegistered(
    const char16_t*, const char16_t*, uint32_t, uint32_t*,
    EseRegisteredRecord**) NOT_IMPLEMENTED STUB void ESE_CALL
    ESEBackupRestoreFreeRegisteredInfo(uint32_t, EseRegisteredRecord*) {}
STUB VendorHResult ESE_CALL HrESEBackupPrepare(
    const char16_t*, const char16_t*, uint32_t*, EseInstanceRecord**,
    void**) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL HrESEBackupSetup(void*, uint64_t, uint32_t)
NOT_IMPLEMENTED
STUB VendorHResult ESE_CALL HrESEBackupOpenFile(
    void*, const char16_t*, uint32_t, uint32_t, void**,
    uint64_t*) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESEBackupReadFile(void*, void*, void*, uint32_t,
                        uint32_t*) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESEBackupCloseFile(void*, void*) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESEBackupGetLogAndPatchFiles(void*, char16_t**) NOT_IMPLEMENTED STUB void ESE_CALL
    ESEBackupFree(void*) {}
STUB VendorHResult ESE_CALL HrESEBackupTruncateLogs(
    void*) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL HrESEBackupInstanceEnd(void*, uint32_t)
NOT_IMPLEMENTED
STUB void ESE_CALL ESEBackupFreeInstanceInfo(uint32_t, EseInstanceRecord*) {}
STUB VendorHResult ESE_CALL HrESEBackupEnd(void*) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESERestoreOpen(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                     void**) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESERestoreAddDatabase(void*, const char16_t*, EseGuid, const char16_t*,
                            char16_t**) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESERestoreOpenFile(void*, const char16_t*, uint32_t,
                         void**) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESERestoreWriteFile(void*, void*, const void*, uint32_t)
NOT_IMPLEMENTED
STUB VendorHResult ESE_CALL HrESERestoreCloseFile(void*,
                                                  void*) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESERestoreGetEnvironment(void*,
                               EseRestoreEnvironment**) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESERestoreSaveEnvironment(void*) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESERestoreComplete(void*, const char16_t*, const char16_t*, const char16_t*, uint32_t)
NOT_IMPLEMENTED
STUB void ESE_CALL ESERestoreFreeEnvironment(EseRestoreEnvironment*) {}
STUB VendorHResult ESE_CALL HrESERestoreClose(void*, uint32_t)
NOT_IMPLEMENTED
STUB VendorHResult ESE_CALL HrESEBackupGetDependencyInfo(
    void*, char16_t**) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESEBackupGetTruncateLogFiles(void*, char16_t**) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESERestoreLoadEnvironment(const char16_t*, const char16_t*,
                                EseRestoreEnvironment**) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESERestoreReopen(const char16_t*, const char16_t*, const char16_t*,
                       void**) NOT_IMPLEMENTED STUB void ESE_CALL ESERestoreFree(void*) {}
STUB VendorHResult ESE_CALL HrESERestoreAddDatabaseNS(
    void*, const char16_t*, EseGuid, const char16_t*,
    char16_t**) NOT_IMPLEMENTED STUB VendorHResult ESE_CALL
    HrESEBackupRestoreGetNodes(const char16_t*, void**) NOT_IMPLEMENTED STUB void ESE_CALL
    ESEBackupRestoreFreeNodes(void*) {}
STUB VendorHResult ESE_CALL HrESESnapshotStart(void*) NOT_IMPLEMENTED
#if !defined(TESTLIB_LACKING_EXPORT)
    STUB VendorHResult ESE_CALL HrESESnapshotStop(void*) NOT_IMPLEMENTED
#endif

#if !defined(_WIN32)
    extern "C" const char* MessageTableLookup(uint32_t code) {
  using namespace tarvex::testlib;
  if (code == kEseCode) return kEseText;
  if (code == kEseLongCode) return kEseLongText;
  return nullptr;
}
#endif
