// HrESEBackupRestoreGetRegistered and its free function: the services a server registers.
#include <deque>
#include <string>
#include <vector>

#include "simulator/allocations.h"
#include "simulator/export_guard.h"
#include "simulator/ese/ese_library.h"
#include "simulator/text.h"

namespace tarvex::sim::ese {
namespace {

// Keeps the records together with the strings they point into. A deque does not move its elements
// when one is added at the end; in a growing vector, short strings would move and leave the
// records' pointers dangling.
struct RegisteredInfo {
  std::vector<EseRegisteredRecord> records;
  std::deque<std::u16string> strings;
};

}  // namespace
}  // namespace tarvex::sim::ese

using namespace tarvex::sim;
using namespace tarvex::sim::ese;

extern "C" TARVEX_VENDOR_EXPORT VendorHResult ESE_CALL HrESEBackupRestoreGetRegistered(
    const char16_t* server, const char16_t* displayName, uint32_t flags, uint32_t* count,
    EseRegisteredRecord** records) {
  return GuardCall(kInternal, [&]() -> int32_t {
    constexpr const char* kCall = "HrESEBackupRestoreGetRegistered";
    TraceLine line(kCall);
    line.Str("server", server).Str("displayName", displayName).Hex("flags", flags);
    // Checked before the outputs are cleared, since clearing them writes through both pointers.
    // From then on a failure leaves a count of 0 and a null array.
    if (!count || !records) return kInvalidParameter;
    *count = 0;
    *records = nullptr;
    Server s;
    if (int32_t hr = OpenServer(server, kCall, line, &s)) return hr;
    auto block = std::make_unique<HeldBlock<RegisteredInfo>>();
    RegisteredInfo& info = block->value;
    // The extra place makes the vector allocate even when no service is registered, so that there
    // is still an address to hand out and free.
    info.records.reserve(s.description().services.size() + 1);
    for (const auto& service : s.description().services) {
      const std::u16string& display = info.strings.emplace_back(ToUtf16(service.displayName));
      const std::u16string& annotation = info.strings.emplace_back(ToUtf16(service.annotation));
      info.records.push_back({display.c_str(), annotation.c_str(), 0, {0, 0}});
    }
    // The address is taken before the block is moved away. Moving the unique_ptr leaves the block
    // itself where it is, so the array stays valid until it is freed.
    EseRegisteredRecord* array = info.records.data();
    uint32_t n = static_cast<uint32_t>(info.records.size());
    Allocations::Instance().Add(array, std::move(block), BlockKind::kRegisteredInfo, s.directory(),
                                kLibrary, kCall);
    *count = n;
    *records = array;
    TraceCall(s.directory(), kLibrary, line.Result(0).Num("count", n).Ptr("records", array));
    return 0;
  });
}

extern "C" TARVEX_VENDOR_EXPORT void ESE_CALL ESEBackupRestoreFreeRegisteredInfo(
    uint32_t count, EseRegisteredRecord* records) {
  GuardVoid([&] {
    // Freeing null does nothing and leaves no trace line. Otherwise the block is found by its
    // pointer; the count is only traced.
    if (!records) return;
    TraceLine line("ESEBackupRestoreFreeRegisteredInfo");
    line.Num("count", count).Ptr("records", records);
    (void)Allocations::Instance().FreeTraced(records, {BlockKind::kRegisteredInfo}, kLibrary, line);
  });
}
