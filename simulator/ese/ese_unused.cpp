// The exports that Tarvex binds and never calls: HRESULT ones answer E_NOTIMPL, the others
// do nothing.
#include "platform/ese_api.h"
#include "simulator/ese/ese_codes.h"

using tarvex::sim::ese::kNotImplemented;

extern "C" {

// The out pointer is unnamed and never written, here and in the other HRESULT exports below, so a
// caller has to test the result before it reads any output.
TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupGetDependencyInfo(void*, char16_t**) {
  return kNotImplemented;
}
TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupGetTruncateLogFiles(void*, char16_t**) {
  return kNotImplemented;
}
TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreLoadEnvironment(
    const char16_t*, const char16_t*, EseRestoreEnvironment**) {
  return kNotImplemented;
}
TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreReopen(const char16_t*, const char16_t*,
                                                               const char16_t*, void**) {
  return kNotImplemented;
}
// HrESERestoreLoadEnvironment and HrESERestoreReopen hand out no memory, so there is nothing to
// release, and any pointer is accepted, null included.
TARVEX_VENDOR_EXPORT void ESE_CALL ESERestoreFree(void*) {}
TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESERestoreAddDatabaseNS(
    void*, const char16_t*, EseGuid, const char16_t*, char16_t**) {
  return kNotImplemented;
}
TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupRestoreGetNodes(const char16_t*, void**) {
  return kNotImplemented;
}
TARVEX_VENDOR_EXPORT void ESE_CALL ESEBackupRestoreFreeNodes(void*) {}
// No snapshot state is kept, so a stop gets the same answer whether or not a start came before it.
TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESESnapshotStart(void*) { return kNotImplemented; }
TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESESnapshotStop(void*) { return kNotImplemented; }
}
