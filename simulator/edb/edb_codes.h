// The codes EDBBCLI.DLL answers (all 0xC7FExxxx), explained by its message table.
#pragma once

#include <cstdint>

namespace tarvex::sim::edb {

// These values do not fit a positive int32_t, so the cast turns them negative: 0xC7FE0001 becomes
// -939655167. A caller can therefore test for a result below 0, with 0 as success.
constexpr int32_t Code(uint32_t bits) { return static_cast<int32_t>(bits); }

inline constexpr int32_t kServerNotFound = Code(0xC7FE0001);
inline constexpr int32_t kNotExchange55 = Code(0xC7FE0002);
inline constexpr int32_t kBadDescription = Code(0xC7FE0003);
// The name is one the library serves, but this server's description has no such component.
inline constexpr int32_t kComponentNotFound = Code(0xC7FE0004);
// The handle is not in the table at all; a handle that is found but whose conversation is over
// gets kContextEnded.
inline constexpr int32_t kInvalidContext = Code(0xC7FE0010);
inline constexpr int32_t kContextEnded = Code(0xC7FE0011);
inline constexpr int32_t kNoFileOpen = Code(0xC7FE0012);
inline constexpr int32_t kInvalidParameter = Code(0xC7FE0013);
inline constexpr int32_t kInternal = Code(0xC7FE0014);
// Answered when a fail fault is set without a code of its own.
inline constexpr int32_t kInjected = Code(0xC7FE0015);
// Also covers a mark that could not be taken for a reason other than being held already.
inline constexpr int32_t kStateFailed = Code(0xC7FE0016);
inline constexpr int32_t kBackupInProgress = Code(0xC7FE0020);
inline constexpr int32_t kBadBackupType = Code(0xC7FE0021);
inline constexpr int32_t kNotFullBackup = Code(0xC7FE0022);
inline constexpr int32_t kFileNotInBackup = Code(0xC7FE0023);
inline constexpr int32_t kReadFailed = Code(0xC7FE0024);
inline constexpr int32_t kChecksum = Code(0xC7FE0025);
inline constexpr int32_t kLogsNotBackedUp = Code(0xC7FE0026);
inline constexpr int32_t kTruncateFailed = Code(0xC7FE0027);
inline constexpr int32_t kStoreNotRunning = Code(0xC7FE0028);
inline constexpr int32_t kRestoreInProgress = Code(0xC7FE0030);
inline constexpr int32_t kNotRegistered = Code(0xC7FE0031);
inline constexpr int32_t kRestoreIncomplete = Code(0xC7FE0032);
inline constexpr int32_t kRegistrationMismatch = Code(0xC7FE0033);
// A component name that is not one of the two Exchange 5.5 database components.
inline constexpr int32_t kComponentNotServed = Code(0xC7FE1F42);

}  // namespace tarvex::sim::edb
