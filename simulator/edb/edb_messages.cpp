/*
 * Maps this library's error codes to English texts and exports the lookup that reads them. The
 * codes are signed where the calls return them but unsigned when looked up, so each row passes its
 * code through U. MessageTableLookup hands the table and the caller's code to the shared
 * LookupMessage.
 */
#include "platform/vendor_common.h"
#include "simulator/edb/edb_codes.h"
#include "simulator/message_table.h"

namespace tarvex::sim::edb {
namespace {

// These codes have the top bit set and so are negative as int32_t. The conversion keeps the bits:
// -939647166 becomes 0xC7FE1F42, the form in which a caller looks it up.
constexpr uint32_t U(int32_t code) { return static_cast<uint32_t>(code); }

// One row per code. A code that a call returns but that has no row here leaves the client without
// a text to show.
const MessageEntry kMessages[] = {
    {U(kServerNotFound), "The server could not be found: it has no Exchange backup service."},
    {U(kNotExchange55), "The server is not an Exchange Server 5.5 server."},
    {U(kBadDescription), "The server's configuration could not be read."},
    {U(kComponentNotFound), "The database component is not installed on the server."},
    {U(kInvalidContext), "The backup or restore context is not valid."},
    {U(kContextEnded), "The backup or restore has already ended."},
    {U(kNoFileOpen), "No file is open in this backup."},
    {U(kInvalidParameter), "A parameter is not valid."},
    {U(kInternal), "An internal error occurred in the backup client."},
    {U(kInjected), "The operation failed (a failure set in the server's configuration)."},
    {U(kStateFailed), "The server could not record the state of the backup or restore."},
    {U(kBackupInProgress), "A backup of this database is already in progress."},
    {U(kBadBackupType), "The backup type is not supported."},
    {U(kNotFullBackup), "The database files are not part of a backup of the logs alone."},
    {U(kFileNotInBackup), "The file is not part of this backup."},
    {U(kReadFailed), "The file could not be read."},
    {U(kChecksum), "A database page failed its checksum verification: the database is damaged."},
    {U(kLogsNotBackedUp), "No log files have been backed up in this backup: nothing to truncate."},
    {U(kTruncateFailed), "The backed up log files could not be deleted."},
    {U(kStoreNotRunning),
     "The Microsoft Exchange service of the database is not running: start it before backing up."},
    {U(kRestoreInProgress), "A restore of this database is already in progress."},
    {U(kNotRegistered), "The restored files have not been registered with the server."},
    {U(kRestoreIncomplete), "Not every restored database file and log file is present in full."},
    {U(kRegistrationMismatch),
     "The registered restore does not match the database locations of the server."},
    {U(kComponentNotServed), "The component is not an Exchange Server 5.5 database."},
};

}  // namespace
}  // namespace tarvex::sim::edb

// C linkage keeps the exported name free of C++ mangling. The library's test expects null for a
// code without a row, so a caller has to check the answer before using it.
extern "C" TARVEX_VENDOR_EXPORT const char* MessageTableLookup(uint32_t code) {
  return tarvex::sim::LookupMessage(tarvex::sim::edb::kMessages, code);
}
