// The restore half of EDBBCLI.DLL: the client writes the files itself, to the places the
// locations list names; the library names them, holds them while the store service runs,
// records the registration and checks the restore at its end.
#include <nlohmann/json.hpp>

#include "platform/edb_api.h"
#include "simulator/edb/edb_conversations.h"
#include "simulator/edb/edb_server.h"
#include "simulator/export_guard.h"
#include "simulator/text.h"

namespace tarvex::sim::edb {
namespace {

// The map as the trace shows it: [] when empty, else stored name -> restored name, with commas
// between pairs. The opening bracket alone makes the size 1, so a size above 1 means that an entry
// precedes and a comma is due.
std::string FormatMap(const std::vector<MapEntry>& map) {
  std::string text = "[";
  for (const auto& e : map) {
    if (text.size() > 1) text += ", ";
    text += TraceQuote(e.storedName) + " -> " + TraceQuote(e.restoredName);
  }
  text.push_back(']');
  return text;
}

std::string FormatProblems(const std::vector<std::string>& problems) {
  std::string text = "[";
  for (const auto& p : problems) {
    if (text.size() > 1) text += ", ";
    text += TraceQuote(p);
  }
  text.push_back(']');
  return text;
}

}  // namespace
}  // namespace tarvex::sim::edb

using namespace tarvex::sim;
using namespace tarvex::sim::edb;

extern "C" {

// Opens a restore in a fixed order: find the component, apply a set failure, check the argument,
// take the mark, hold the store's files, write the record, then enter the conversation in
// RestoreTable. *context is written in the last step, so a refused call leaves the client's
// variable as it was.
TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrRestorePrepareW(
    const char16_t* server, const char16_t* component, void** context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrRestorePrepareW");
    line.Str("server", server).Str("component", component);
    Server s;
    size_t index = 0;
    std::string detail;
    if (int32_t hr = OpenComponent(server, component, &s, &index, &detail); hr < 0) {
      // The trace belongs to a server's directory; a failure met before that directory is known is
      // returned without a line.
      if (!s.directory().empty())
        TraceCall(s.directory(), kLibrary, line.Result(hr).Str("reason", detail));
      return hr;
    }
    // The conversation owns the server from here on; s has been moved from and must not be used
    // below.
    auto c = std::make_shared<RestoreConversation>(std::move(s), index);
    CallFaults faults = c->faults().Enter("HrRestorePrepareW");
    if (faults.fail) {
      return Refuse(*c, line, faults.code ? static_cast<int32_t>(faults.code) : kInjected,
                    "injected");
    }
    if (!context) return BadArgument(*c, line, "HrRestorePrepareW", "no place for the context");
    // Taken before the store's files are held and the record is written, so a second restore of
    // the same component is refused without touching either.
    if (int32_t hr = c->TakeMark(); hr < 0) return Refuse(*c, line, hr, "marking the restore");
    size_t held = c->description().storeRunning ? c->HoldStoreFiles() : 0;
    if (!c->Record([](nlohmann::json& record) { record["prepared"] = true; })) {
      return Refuse(*c, line, kStateFailed, "recording the restore");
    }
    *context = RestoreTable().Add(c);
    c->trace().Call(line.Result(0).Ptr("context", *context).Num("held", held));
    return 0;
  });
}

TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrRestoreGetDatabaseLocationsW(
    void* context, char16_t** locations, uint32_t* size) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrRestoreGetDatabaseLocationsW");
    return OnConversation(
        RestoreTable(), context, "HrRestoreGetDatabaseLocationsW", kCodes, kInjected,
        TraceFailure(line), [&](RestoreConversation& c, const CallFaults&) {
          // Checked before HandOut: a block registered with no place for its address could not be
          // given back by the client.
          if (!locations) {
            return BadArgument(c, line, "HrRestoreGetDatabaseLocationsW", "no place for the list");
          }
          // The entries serve twice, encoded for the client and formatted for the trace, so both
          // show the same locations.
          std::vector<CodedName> entries;
          for (const auto& l : c.component().Locations()) entries.push_back({l.code, l.path});
          std::u16string list = CodedList(entries);
          *locations = HandOut(list, BlockKind::kLocations, c.server().directory(),
                               "HrRestoreGetDatabaseLocationsW");
          // The size is optional for the client and counts bytes, not char16_t units: a list of
          // 102 units gives 204.
          if (size) *size = ListBytes(list);
          c.trace().Call(line.Result(0)
                             .Ptr("list", *locations)
                             .Raw("locations", FormatCodedList(entries))
                             .Num("size", ListBytes(list)));
          return 0;
        });
  });
}

// Gathers the arguments into a Registration that HrRestoreEnd checks later. Paths and log range
// are not compared with the server here, so a wrong log path still gets 0 now and shows up at the
// end. A repeated call replaces the earlier registration.
TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrRestoreRegisterW(
    void* context, const char16_t* checkpointPath, const char16_t* logPath, EdbRestoreMapEntry* map,
    int32_t mapCount, const char16_t* backupLogPath, uint32_t lowLog, uint32_t highLog) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrRestoreRegisterW");
    return OnConversation(
        RestoreTable(), context, "HrRestoreRegisterW", kCodes, kInjected, TraceFailure(line),
        [&](RestoreConversation& c, const CallFaults&) {
          // The paths point into the locations list, which the client frees next: copy them.
          Registration r;
          r.checkpointPath = ToUtf8(checkpointPath);
          r.logPath = ToUtf8(logPath);
          r.backupLogPath = ToUtf8(backupLogPath);
          r.lowLog = lowLog;
          r.highLog = highLog;
          line.Str("checkpointPath", checkpointPath).Str("logPath", logPath);
          // Zero entries need no array, so count 0 with a null map is usable; count -1, or count 1
          // with a null map, is not.
          bool mapUsable = mapCount >= 0 && (mapCount == 0 || map);
          for (int32_t i = 0; mapUsable && i < mapCount; ++i) {
            if (!map[i].storedName || !map[i].restoredName) {
              mapUsable = false;
              break;
            }
            r.map.push_back({*ToUtf8(map[i].storedName), *ToUtf8(map[i].restoredName)});
          }
          // An unusable map is traced by its address alone, because its entries may not be
          // readable.
          if (mapUsable) {
            line.Raw("map", FormatMap(r.map));
          } else {
            line.Ptr("map", map);
          }
          line.Signed("mapCount", mapCount)
              .Str("backupLogPath", backupLogPath)
              .Num("lowLog", lowLog)
              .Num("highLog", highLog);
          // Refused after the arguments have been put on the trace line, so the trace still shows
          // what the client passed.
          if (!mapUsable)
            return BadArgument(c, line, "HrRestoreRegisterW", "a restore map that cannot be read");
          // The record is written before the conversation changes: if writing fails,
          // c.registration keeps its former value and does not run ahead of the record.
          if (!c.Record(
                  [&](nlohmann::json& record) { record["registered"] = RegistrationToJson(r); })) {
            return Refuse(c, line, kStateFailed, "recording the registration");
          }
          c.registration = std::move(r);
          c.trace().Call(line.Result(0));
          return 0;
        });
  });
}

// Stores the client's own verdict on the restore. A failing verdict is a report, not an error of
// this call, so the answer is still 0. HrRestoreEnd reads the verdict to decide whether the check
// runs.
TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrRestoreRegisterComplete(void* context,
                                                                      VendorHResult result) {
  return GuardCall(kInternal, [&]() -> int32_t {
    TraceLine line("HrRestoreRegisterComplete");
    line.Hex("result", static_cast<uint32_t>(result));
    return OnConversation(RestoreTable(), context, "HrRestoreRegisterComplete", kCodes, kInjected,
                          TraceFailure(line), [&](RestoreConversation& c, const CallFaults&) {
                            if (!c.Record([&](nlohmann::json& record) {
                                  record["completeResult"] = HexCode(static_cast<uint32_t>(result));
                                })) {
                              return Refuse(c, line, kStateFailed, "recording the outcome");
                            }
                            c.completeResult = result;
                            c.trace().Call(line.Result(0));
                            return 0;
                          });
  });
}

TARVEX_VENDOR_EXPORT VendorHResult EDB_CALL HrRestoreEnd(void* context) {
  return GuardCall(kInternal, [&]() -> int32_t {
    return OnEnd(RestoreTable(), context, "HrRestoreEnd",
                 [&](RestoreConversation& c, int32_t injected) {
                   TraceLine line("HrRestoreEnd");
                   // A restore the client reported as failed is dropped unchecked; its files stay.
                   RestoreCheck check;
                   // No verdict counts as success. 0x80070020 is negative as int32_t, so it turns
                   // the check off, and `check` keeps result 0 and an empty problem list.
                   bool checked = !c.completeResult || *c.completeResult >= 0;
                   if (checked) check = CheckRestore(c.server(), c.component(), c.registration);
                   // A set failure outranks the result of the check, but the check has run by then
                   // and its problems still reach the record and the trace.
                   int32_t result = injected ? injected : check.result;
                   bool recorded = c.Record([&](nlohmann::json& record) {
                     record["endResult"] = HexCode(static_cast<uint32_t>(result));
                     record["checked"] = checked;
                     record["problems"] = check.problems;
                   });
                   // A record that cannot be written turns a success into kStateFailed; a failure
                   // already found is kept, as it says more.
                   if (!recorded && result >= 0) result = kStateFailed;
                   line.Result(result).Str("checked", checked ? "yes" : "no");
                   if (!check.problems.empty())
                     line.Raw("problems", FormatProblems(check.problems));
                   c.trace().Call(line);
                   // Comes after the record and the trace line, which both go through the
                   // conversation, and runs whatever the result, so a failed check ends the
                   // restore too.
                   c.Finish();
                   return result;
                 });
  });
}

}  // extern "C"
