// The exports of the two vendor client libraries, in the order Tarvex binds them.
#pragma once

#include <string>
#include <vector>

namespace tarvex::testing {

inline const std::vector<std::string> kEseExports = {"HrESEBackupRestoreGetRegistered",
                                                     "ESEBackupRestoreFreeRegisteredInfo",
                                                     "HrESEBackupPrepare",
                                                     "HrESEBackupSetup",
                                                     "HrESEBackupTruncateLogs",
                                                     "HrESEBackupGetDependencyInfo",
                                                     "HrESEBackupOpenFile",
                                                     "HrESEBackupReadFile",
                                                     "HrESEBackupCloseFile",
                                                     "HrESEBackupGetLogAndPatchFiles",
                                                     "HrESEBackupGetTruncateLogFiles",
                                                     "ESEBackupFreeInstanceInfo",
                                                     "ESEBackupFree",
                                                     "HrESEBackupInstanceEnd",
                                                     "HrESEBackupEnd",
                                                     "HrESERestoreLoadEnvironment",
                                                     "ESERestoreFreeEnvironment",
                                                     "HrESERestoreOpen",
                                                     "HrESERestoreReopen",
                                                     "ESERestoreFree",
                                                     "HrESERestoreClose",
                                                     "HrESERestoreAddDatabase",
                                                     "HrESERestoreGetEnvironment",
                                                     "HrESERestoreSaveEnvironment",
                                                     "HrESERestoreComplete",
                                                     "HrESERestoreAddDatabaseNS",
                                                     "HrESERestoreOpenFile",
                                                     "HrESERestoreWriteFile",
                                                     "HrESERestoreCloseFile",
                                                     "HrESEBackupRestoreGetNodes",
                                                     "ESEBackupRestoreFreeNodes",
                                                     "HrESESnapshotStart",
                                                     "HrESESnapshotStop"};

inline const std::vector<std::string> kEdbExports = {"HrBackupRead",
                                                     "HrBackupClose",
                                                     "HrBackupOpenFileW",
                                                     "HrBackupTruncateLogs",
                                                     "HrBackupGetBackupLogsW",
                                                     "BackupFree",
                                                     "HrBackupEnd",
                                                     "HrBackupGetDatabaseNamesW",
                                                     "HrBackupPrepareW",
                                                     "HrRestoreEnd",
                                                     "HrRestoreRegisterComplete",
                                                     "HrRestoreRegisterW",
                                                     "HrRestoreGetDatabaseLocationsW",
                                                     "HrRestorePrepareW"};

}  // namespace tarvex::testing
