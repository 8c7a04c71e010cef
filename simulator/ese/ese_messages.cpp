/*
 * Gives each 0xC7FFxxxx code of the ESE calls an English text and exports the lookup, so that a
 * client can explain a failed call.
 */
#include "platform/vendor_common.h"
#include "simulator/ese/ese_codes.h"
#include "simulator/message_table.h"

namespace tarvex::sim::ese {
namespace {

// The codes are signed and the lookup takes unsigned ones. The conversion is spelled out because a
// negative constant inside a braced list would be a narrowing error if the field is unsigned.
constexpr uint32_t U(int32_t code) { return static_cast<uint32_t>(code); }

// Holds one entry for each 0xC7FFxxxx constant in ese_codes.h, in the same order. kNotImplemented
// has none. Several tests require a text for the codes they provoke, so a code added without an
// entry would leave its failure unexplained.
const MessageEntry kMessages[] = {
    {U(kServerNotFound), "The server could not be found: it has no backup service."},
    {U(kNotExchange2000), "The server is not an Exchange 2000 server."},
    {U(kBadDescription), "The server's configuration could not be read."},
    {U(kServiceNotFound), "The backup service is not registered on the server."},
    {U(kInstanceNotFound), "The storage group is not known to the backup service."},
    {U(kDatabaseNotFound), "The database is not part of the storage group."},
    {U(kInvalidContext), "The backup context is not valid."},
    {U(kContextEnded), "The backup or restore has already ended."},
    {U(kInvalidFile), "The file handle is not open in this backup or restore."},
    {U(kInvalidParameter), "A parameter is not valid."},
    {U(kInternal), "An internal error occurred in the backup client."},
    {U(kInjected), "The operation failed (a failure set in the server's configuration)."},
    {U(kStateFailed), "The server could not record the state of the backup or restore."},
    {U(kBackupInProgress), "A backup of this storage group is already in progress."},
    {U(kCircularLogging),
     "Circular logging is enabled for the storage group: a backup of the logs alone is not possible."},
    {U(kBadBackupType), "The backup type is not supported."},
    {U(kNotSetUp), "No backup has been set up in this backup context."},
    {U(kAlreadySetUp), "A backup has already been set up in this backup context."},
    {U(kFileNotInBackup), "The file is not part of this backup."},
    {U(kReadFailed), "The file could not be read."},
    {U(kChecksum), "A database page failed its checksum verification: the database is damaged."},
    {U(kLogWriteFailed), "The server could not close its current log file."},
    {U(kStoresMounted),
     "The databases of the storage group are mounted: dismount them before restoring."},
    {U(kRestoreInProgress), "A restore of this storage group is already in progress."},
    {U(kNotADestination), "The file is not a destination of this restore."},
    {U(kWriteFailed), "The file could not be written."},
    {U(kRestoreIncomplete), "Not every file announced to the restore has been written in full."},
    {U(kRestoreCompleted), "The restore has already been completed."},
    {U(kCallerWritesFile),
     "The restore client writes this file itself, through the server's administrative share."},
};

}  // namespace
}  // namespace tarvex::sim::ese

// Stands outside the namespaces with C linkage, so that the exported name is not mangled and can
// be found by name. It takes the unsigned form, so callers holding a signed result cast it first,
// as the tests do. The texts in the table are string literals, which nobody has to free and which
// last only as long as the library stays loaded.
extern "C" TARVEX_VENDOR_EXPORT const char* MessageTableLookup(uint32_t code) {
  return tarvex::sim::LookupMessage(tarvex::sim::ese::kMessages, code);
}
