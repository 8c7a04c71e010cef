// The codes ESEBCLI2.DLL answers (all 0xC7FFxxxx), explained by its message table.
#pragma once

#include <cstdint>

namespace tarvex::sim::ese {

// The literals do not fit a signed 32-bit integer, so they are taken as unsigned and converted
// with the same bits. The top bit makes the results negative: 0xC7FF0001 becomes -939589631.
// Callers can therefore test for failure with a value below 0.
constexpr int32_t Code(uint32_t bits) { return static_cast<int32_t>(bits); }

// The numbers are grouped: 0001 to 0006 for finding things, 0010 to 0016 for general failures,
// 0020 to 0028 for backup and 0030 to 0035 for restore. A new code also needs a text in kMessages.
inline constexpr int32_t kServerNotFound = Code(0xC7FF0001);
inline constexpr int32_t kNotExchange2000 = Code(0xC7FF0002);
inline constexpr int32_t kBadDescription = Code(0xC7FF0003);
inline constexpr int32_t kServiceNotFound = Code(0xC7FF0004);
inline constexpr int32_t kInstanceNotFound = Code(0xC7FF0005);
inline constexpr int32_t kDatabaseNotFound = Code(0xC7FF0006);
inline constexpr int32_t kInvalidContext = Code(0xC7FF0010);
// Kept apart from kInvalidContext, so that a client can tell a late call from a pointer that was
// never a context.
inline constexpr int32_t kContextEnded = Code(0xC7FF0011);
inline constexpr int32_t kInvalidFile = Code(0xC7FF0012);
inline constexpr int32_t kInvalidParameter = Code(0xC7FF0013);
inline constexpr int32_t kInternal = Code(0xC7FF0014);
// The answer of a failure fault that carries no code of its own.
inline constexpr int32_t kInjected = Code(0xC7FF0015);
inline constexpr int32_t kStateFailed = Code(0xC7FF0016);
inline constexpr int32_t kBackupInProgress = Code(0xC7FF0020);
inline constexpr int32_t kCircularLogging = Code(0xC7FF0021);
inline constexpr int32_t kBadBackupType = Code(0xC7FF0022);
inline constexpr int32_t kNotSetUp = Code(0xC7FF0023);
inline constexpr int32_t kAlreadySetUp = Code(0xC7FF0024);
inline constexpr int32_t kFileNotInBackup = Code(0xC7FF0025);
inline constexpr int32_t kReadFailed = Code(0xC7FF0026);
inline constexpr int32_t kChecksum = Code(0xC7FF0027);
inline constexpr int32_t kLogWriteFailed = Code(0xC7FF0028);
inline constexpr int32_t kStoresMounted = Code(0xC7FF0030);
inline constexpr int32_t kRestoreInProgress = Code(0xC7FF0031);
inline constexpr int32_t kNotADestination = Code(0xC7FF0032);
inline constexpr int32_t kWriteFailed = Code(0xC7FF0033);
inline constexpr int32_t kRestoreIncomplete = Code(0xC7FF0034);
inline constexpr int32_t kRestoreCompleted = Code(0xC7FF0035);
inline constexpr int32_t kCallerWritesFile = Code(0xC7FF0FA5);

// E_NOTIMPL: the exports that Tarvex binds but never calls need no behaviour.
inline constexpr int32_t kNotImplemented = Code(0x80004001);

}  // namespace tarvex::sim::ese
