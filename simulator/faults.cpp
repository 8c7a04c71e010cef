/*
 * Works out from a server's fault list how a library call is to misbehave. Enter looks for faults
 * that name the call, takes a use number from the stored state if one is needed, and then gathers
 * the faults that hit that use. The size, checksum and destination queries go by fault kind and
 * name alone and count nothing. The plan stays constant after construction, as the running count
 * lives in the server's directory.
 */
#include "simulator/faults.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "simulator/content.h"
#include "simulator/state.h"
#include "simulator/text.h"

namespace tarvex::sim {

namespace {

bool CallMatches(const Fault& f, std::string_view call) {
  return (f.kind == FaultKind::kFail || f.kind == FaultKind::kSlow ||
          f.kind == FaultKind::kShortRead) &&
         f.call == call;
}

// With use 3, a plain fault hits the third use alone, and one with thereafter set hits 3, 4, 5 and
// so on.
bool Hits(const Fault& f, uint32_t use) { return f.thereafter ? use >= f.use : use == f.use; }

}  // namespace

FaultPlan::FaultPlan(std::vector<Fault> faults, std::filesystem::path serverDirectory)
    : faults_(std::move(faults)), directory_(std::move(serverDirectory)) {
  ServerDescription d;
  d.faults = faults_;
  // The serialized faults identify the count, so an edited fault list starts again at use 1.
  fingerprint_ = ContentKey(0, nlohmann::json(d)["faults"].dump());
}

bool FaultPlan::Names(std::string_view call) const {
  for (const auto& f : faults_) {
    if (CallMatches(f, call)) return true;
  }
  return false;
}

CallFaults FaultPlan::Enter(std::string_view call) const {
  CallFaults result;
  if (faults_.empty()) return result;
  bool named = false, needsCount = false;
  for (const auto& f : faults_) {
    if (!CallMatches(f, call)) continue;
    named = true;
    // A fault from use 1 onward hits whatever the number is, so it alone causes no access to the
    // state.
    if (f.use > 1 || !f.thereafter) needsCount = true;
  }
  if (!named) return result;
  uint32_t use = 1;
  if (needsCount) {
    use = StateStore(directory_).CountUse(call, fingerprint_);
    result.use = use;
  }
  uint32_t sleep = 0;
  for (const auto& f : faults_) {
    if (!CallMatches(f, call) || !Hits(f, use)) continue;
    switch (f.kind) {
      case FaultKind::kFail:
        // The first failing fault in list order supplies the code.
        if (!result.fail) {
          result.fail = true;
          result.code = f.code;
        }
        break;
      case FaultKind::kSlow: sleep += f.milliseconds; break;
      case FaultKind::kShortRead: result.shortReads.push_back({f.pieceSize, f.file}); break;
      default: break;
    }
  }
  if (sleep > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
  return result;
}

uint32_t CallFaults::PieceLimit(std::string_view file) const {
  uint32_t limit = 0;
  for (const auto& s : shortReads) {
    if (!s.file.empty() && !EqualsIgnoreCase(s.file, file)) continue;
    // The smallest matching limit wins: 100 and 40 give 40 in either order.
    if (limit == 0 || s.pieceSize < limit) limit = s.pieceSize;
  }
  return limit;
}

int64_t FaultPlan::SizeDelta(std::string_view file) const {
  int64_t delta = 0;
  for (const auto& f : faults_) {
    if (f.kind == FaultKind::kSizeMismatch && EqualsIgnoreCase(f.file, file)) delta += f.delta;
  }
  return delta;
}

std::optional<uint64_t> FaultPlan::ChecksumErrorAt(std::string_view file) const {
  for (const auto& f : faults_) {
    if (f.kind == FaultKind::kChecksum && EqualsIgnoreCase(f.file, file)) return f.offset;
  }
  return std::nullopt;
}

int64_t FaultPlan::DestinationDelta(std::string_view database) const {
  int64_t delta = 0;
  for (const auto& f : faults_) {
    // Database names must match exactly, whereas file names are compared without regard to case.
    if (f.kind == FaultKind::kDestinations && f.database == database) delta += f.delta;
  }
  return delta;
}

}  // namespace tarvex::sim
