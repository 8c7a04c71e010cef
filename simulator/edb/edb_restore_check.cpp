/*
 * Writes a registration as JSON for the server's record and, at the end of a restore, compares it
 * with the component's locations and the files on disk. CheckRestore works in stages: is there a
 * registration, do its paths and map fit, are the database files and logs there in full. A failed
 * stage returns before the next one starts, so the result code tells how far the check came.
 * Within a stage the problems are collected, not cut off at the first.
 */
#include "simulator/edb/edb_restore_check.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "simulator/edb/edb_codes.h"
#include "simulator/logs.h"
#include "simulator/text.h"

namespace tarvex::sim::edb {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Bounds the walk over the logs: a range of 1 to 0xFFFFFFFF with no log present stops once 20
// problems are listed.
constexpr size_t kMostProblems = 20;

json Nullable(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Two absent paths match, a single absent one does not, and letter case is ignored.
bool SamePath(const std::optional<std::string>& given, const std::optional<std::string>& expected) {
  if (!given || !expected) return !given && !expected;
  return EqualsIgnoreCase(*given, *expected);
}

std::string Show(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : std::string("none");
}

// "" when the file at `drivePath` holds `size` bytes, else what is wrong.
std::string FileProblem(const Server& server, const std::string& drivePath, uint64_t size) {
  fs::path host;
  if (!server.HostPath(drivePath, &host)) return drivePath + ": not a path of this server";
  std::error_code ec;
  if (!fs::is_regular_file(host, ec)) return drivePath + ": missing";
  uint64_t found = fs::file_size(host, ec);
  // Tested before the sizes are compared: on an error file_size returns the largest value of its
  // type, which would be reported as a wrong size.
  if (ec) return drivePath + ": unreadable";
  if (found != size) {
    return drivePath + ": size " + std::to_string(found) + " instead of " + std::to_string(size);
  }
  return {};
}

}  // namespace

json RegistrationToJson(const Registration& r) {
  // Starts as an array so that an empty map is written as [] and not as null.
  json map = json::array();
  for (const auto& e : r.map)
    map.push_back({{"storedName", e.storedName}, {"restoredName", e.restoredName}});
  return {{"checkpointPath", Nullable(r.checkpointPath)},
          {"logPath", Nullable(r.logPath)},
          {"map", map},
          {"backupLogPath", Nullable(r.backupLogPath)},
          {"lowLog", r.lowLog},
          {"highLog", r.highLog}};
}

std::optional<std::string> LocationPath(const Component& component, uint16_t code) {
  std::optional<std::string> path;
  for (const auto& l : component.Locations()) {
    if (l.code == code) path = l.path;
  }
  return path;
}

RestoreCheck CheckRestore(const Server& server, const Component& c,
                          const std::optional<Registration>& registration) {
  RestoreCheck check;
  if (!registration) {
    check.result = kNotRegistered;
    check.problems.push_back("HrRestoreRegisterW was not called");
    return check;
  }
  const Registration& r = *registration;
  std::optional<std::string> logDirectory = LocationPath(c, 130);
  if (!SamePath(r.logPath, logDirectory)) {
    check.problems.push_back("log path " + Show(r.logPath) + " instead of " + Show(logDirectory));
  }
  std::optional<std::string> checkpoint = LocationPath(c, 131);
  if (!SamePath(r.checkpointPath, checkpoint)) {
    check.problems.push_back(
        "checkpoint path " + Show(r.checkpointPath) + " instead of " + Show(checkpoint));
  }
  // The map names exactly the files the client placed by an inexact match (bit 0x40).
  size_t mapped = 0;
  for (const auto& f : c.files) {
    // A type code of 0x41 has the bit and needs a map entry; 0x01 does not and is skipped.
    if ((f.typeCode & 0x40) == 0) continue;
    ++mapped;
    std::string place = LocationPath(c, f.typeCode).value_or(f.RestorePlace());
    bool found = false;
    for (const auto& e : r.map) found = found || EqualsIgnoreCase(e.restoredName, place);
    if (!found) check.problems.push_back("restore map lacks " + place);
  }
  // Catches what the search above cannot: with one marked file and two entries for it, the file is
  // found, but 2 differs from 1.
  if (r.map.size() != mapped) {
    check.problems.push_back("restore map has " + std::to_string(r.map.size()) +
                             " entries instead of " + std::to_string(mapped));
  }
  // Returns before the disk is read, so a wrong log path is one problem and not one more for each
  // log missing there.
  if (!check.problems.empty()) {
    check.result = kRegistrationMismatch;
    return check;
  }
  for (const auto& f : c.files) {
    std::string place = LocationPath(c, f.typeCode).value_or(f.RestorePlace());
    std::string problem = FileProblem(server, place, f.size);
    if (!problem.empty()) check.problems.push_back(problem);
  }
  // A range whose low end is above its high end, such as 0xFFFFFFFF to 0, has no logs to check.
  if (r.lowLog <= r.highLog) {
    // A log path given by the client has already matched location 130 here; the component's own
    // directory serves when both are absent.
    std::string directory = r.logPath ? *r.logPath : c.logs.directory;
    while (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) {
      directory.pop_back();
    }
    for (uint32_t g = r.lowLog; check.problems.size() < kMostProblems; ++g) {
      std::string problem =
          FileProblem(server, directory + "\\" + LogFileName(c.logs, g), c.logs.size);
      if (!problem.empty()) check.problems.push_back(problem);
      // Leaves on equality because `g <= highLog` holds for every uint32_t when highLog is
      // 0xFFFFFFFF; g would wrap to 0 and go on.
      if (g == r.highLog) break;
    }
  }
  if (!check.problems.empty()) check.result = kRestoreIncomplete;
  return check;
}

}  // namespace tarvex::sim::edb
