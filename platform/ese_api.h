// ESEBCLI2.DLL, the Exchange 2000 backup client library: records and exports exactly as the
// library defines them. Tarvex binds them at run time; the stand-in implements them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vendor_common.h"

struct EseRegisteredRecord {
  const char16_t* displayName;  // not used by Tarvex
  const char16_t* serviceAnnotation;
  uint32_t flags;
  uint32_t reserved[2];
};

struct EseDatabaseRecord {
  const char16_t* name;
  const char16_t* annotation;  // not used by Tarvex
  const char16_t* files;       // multi-string of full paths
  uint8_t guid[16];
  uint32_t flags;
  uint32_t reserved;
};

struct EseInstanceRecord {
  uint64_t id;
  const char16_t* name;
  uint32_t databaseCount;
  EseDatabaseRecord* databases;
  uint32_t reserved[3];
};

struct EseGuid {
  uint8_t bytes[16];
};

struct EseRestoreEnvironment {
  const char16_t* logPath;  // the rest is the library's
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(EseRegisteredRecord) == 20, "EseRegisteredRecord is 20 bytes");
static_assert(sizeof(EseDatabaseRecord) == 36, "EseDatabaseRecord is 36 bytes");
static_assert(offsetof(EseDatabaseRecord, guid) == 12, "the GUID is bytes 12..27");
static_assert(sizeof(EseInstanceRecord) == 32, "EseInstanceRecord is 32 bytes");
#endif
static_assert(sizeof(EseGuid) == 16, "a GUID is 16 bytes");

#define ESE_CALL TARVEX_VENDOR_CALL

extern "C" {
// Called by Tarvex.
VendorHResult ESE_CALL HrESEBackupRestoreGetRegistered(
    const char16_t* server, const char16_t* displayName, uint32_t flags, uint32_t* count,
    EseRegisteredRecord** records);
void ESE_CALL ESEBackupRestoreFreeRegisteredInfo(uint32_t count, EseRegisteredRecord* records);
VendorHResult ESE_CALL HrESEBackupPrepare(const char16_t* server, const char16_t* service,
                                          uint32_t* count, EseInstanceRecord** instances,
                                          void** context);
VendorHResult ESE_CALL HrESEBackupSetup(void* context, uint64_t instanceId, uint32_t type);
VendorHResult ESE_CALL HrESEBackupOpenFile(void* context, const char16_t* path, uint32_t readHint,
                                           uint32_t sections, void** file, uint64_t* size);
VendorHResult ESE_CALL HrESEBackupReadFile(void* context, void* file, void* buffer, uint32_t size,
                                           uint32_t* read);
VendorHResult ESE_CALL HrESEBackupCloseFile(void* context, void* file);
VendorHResult ESE_CALL HrESEBackupGetLogAndPatchFiles(void* context, char16_t** files);
void ESE_CALL ESEBackupFree(void* p);
VendorHResult ESE_CALL HrESEBackupTruncateLogs(void* context);
VendorHResult ESE_CALL HrESEBackupInstanceEnd(void* context, uint32_t succeeded);
void ESE_CALL ESEBackupFreeInstanceInfo(uint32_t count, EseInstanceRecord* instances);
VendorHResult ESE_CALL HrESEBackupEnd(void* context);
VendorHResult ESE_CALL HrESERestoreOpen(const char16_t* server, const char16_t* service,
                                        const char16_t* instance, const char16_t* restoreLogPath,
                                        void** context);
// The destination list stays the library's until HrESERestoreClose.
VendorHResult ESE_CALL HrESERestoreAddDatabase(void* context, const char16_t* name, EseGuid guid,
                                               const char16_t* sourceFiles,
                                               char16_t** destinations);
VendorHResult ESE_CALL HrESERestoreOpenFile(void* context, const char16_t* destination,
                                            uint32_t sections, void** file);
VendorHResult ESE_CALL HrESERestoreWriteFile(void* context, void* file, const void* buffer,
                                             uint32_t size);
VendorHResult ESE_CALL HrESERestoreCloseFile(void* context, void* file);
VendorHResult ESE_CALL HrESERestoreGetEnvironment(void* context,
                                                  EseRestoreEnvironment** environment);
VendorHResult ESE_CALL HrESERestoreSaveEnvironment(void* context);
VendorHResult ESE_CALL HrESERestoreComplete(void* context, const char16_t* restoreLogPath,
                                            const char16_t* checkpointPath, const char16_t* service,
                                            uint32_t flags);
void ESE_CALL ESERestoreFreeEnvironment(EseRestoreEnvironment* environment);
VendorHResult ESE_CALL HrESERestoreClose(void* context, uint32_t abandon);

// Bound, never called by Tarvex. The HRESULT ones answer E_NOTIMPL in the stand-in.
VendorHResult ESE_CALL HrESEBackupGetDependencyInfo(void* context, char16_t** info);
VendorHResult ESE_CALL HrESEBackupGetTruncateLogFiles(void* context, char16_t** files);
VendorHResult ESE_CALL HrESERestoreLoadEnvironment(
    const char16_t* server, const char16_t* restoreLogPath, EseRestoreEnvironment** environment);
VendorHResult ESE_CALL HrESERestoreReopen(const char16_t* server, const char16_t* service,
                                          const char16_t* restoreLogPath, void** context);
void ESE_CALL ESERestoreFree(void* p);
VendorHResult ESE_CALL HrESERestoreAddDatabaseNS(void* context, const char16_t* name, EseGuid guid,
                                                 const char16_t* sourceFiles,
                                                 char16_t** destinations);
VendorHResult ESE_CALL HrESEBackupRestoreGetNodes(const char16_t* server, void** nodes);
void ESE_CALL ESEBackupRestoreFreeNodes(void* nodes);
VendorHResult ESE_CALL HrESESnapshotStart(void* context);
VendorHResult ESE_CALL HrESESnapshotStop(void* context);
}
