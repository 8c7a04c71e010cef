#include "simulator/description.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "simulator/text.h"

namespace tarvex::sim {

using nlohmann::json;

namespace {

template <class T>
T Get(const json& j, const char* key, T fallback) {
  auto it = j.find(key);
  return it == j.end() || it->is_null() ? fallback : it->get<T>();
}

uint32_t GetCode(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return 0;
  if (it->is_number()) return static_cast<uint32_t>(it->get<int64_t>());
  auto code = ParseCode(it->get<std::string>());
  if (!code) throw std::invalid_argument(std::string("bad code in \"") + key + "\"");
  return *code;
}

const char* KindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kFail: return "fail";
    case FaultKind::kSlow: return "slow";
    case FaultKind::kShortRead: return "shortRead";
    case FaultKind::kSizeMismatch: return "sizeMismatch";
    case FaultKind::kChecksum: return "checksum";
    case FaultKind::kDestinations: return "destinations";
  }
  return "fail";
}

FaultKind ParseKind(const std::string& name) {
  for (FaultKind k : {FaultKind::kFail, FaultKind::kSlow, FaultKind::kShortRead,
                      FaultKind::kSizeMismatch, FaultKind::kChecksum, FaultKind::kDestinations}) {
    if (name == KindName(k)) return k;
  }
  throw std::invalid_argument("unknown fault kind \"" + name + "\"");
}

json FileToJson(const DatabaseFile& f, bool withTypeCode) {
  json j = {{"path", f.path}, {"size", f.size}};
  if (!f.restorePath.empty()) j["restorePath"] = f.restorePath;
  if (withTypeCode) j["typeCode"] = f.typeCode;
  return j;
}

DatabaseFile FileFromJson(const json& j) {
  DatabaseFile f;
  f.path = j.at("path").get<std::string>();
  f.size = Get<uint64_t>(j, "size", 0);
  f.restorePath = Get<std::string>(j, "restorePath", "");
  f.typeCode = Get<uint16_t>(j, "typeCode", 0);
  return f;
}

json LogsToJson(const LogSeries& l, bool withTypeCode) {
  json j = {{"directory", l.directory},
            {"baseName", l.baseName},
            {"extension", l.extension},
            {"size", l.size}};
  if (withTypeCode) j["typeCode"] = l.typeCode;
  return j;
}

LogSeries LogsFromJson(const json& j) {
  LogSeries l;
  l.directory = j.at("directory").get<std::string>();
  while (!l.directory.empty() && (l.directory.back() == '\\' || l.directory.back() == '/')) {
    l.directory.pop_back();
  }
  l.baseName = j.at("baseName").get<std::string>();
  l.extension = Get<std::string>(j, "extension", ".log");
  l.size = Get<uint64_t>(j, "size", 1 << 20);
  l.typeCode = Get<uint16_t>(j, "typeCode", 0);
  return l;
}

json FaultToJson(const Fault& f) {
  json j = {{"kind", KindName(f.kind)}};
  switch (f.kind) {
    case FaultKind::kFail:
      j["call"] = f.call;
      j["code"] = HexCode(f.code);
      break;
    case FaultKind::kSlow:
      j["call"] = f.call;
      j["milliseconds"] = f.milliseconds;
      break;
    case FaultKind::kShortRead:
      j["call"] = f.call;
      j["pieceSize"] = f.pieceSize;
      if (!f.file.empty()) j["file"] = f.file;
      break;
    case FaultKind::kSizeMismatch:
      j["file"] = f.file;
      j["delta"] = f.delta;
      break;
    case FaultKind::kChecksum:
      j["file"] = f.file;
      j["offset"] = f.offset;
      break;
    case FaultKind::kDestinations:
      j["database"] = f.database;
      j["delta"] = f.delta;
      break;
  }
  if (f.kind == FaultKind::kFail || f.kind == FaultKind::kSlow || f.kind == FaultKind::kShortRead) {
    j["use"] = f.use;
    j["thereafter"] = f.thereafter;
  }
  return j;
}

Fault FaultFromJson(const json& j) {
  Fault f;
  f.kind = ParseKind(j.at("kind").get<std::string>());
  f.call = Get<std::string>(j, "call", "");
  f.use = Get<uint32_t>(j, "use", 1);
  if (f.use == 0) f.use = 1;
  f.thereafter = Get<bool>(j, "thereafter", f.kind != FaultKind::kFail);
  f.code = GetCode(j, "code");
  f.milliseconds = Get<uint32_t>(j, "milliseconds", 0);
  f.pieceSize = Get<uint32_t>(j, "pieceSize", 0);
  f.file = Get<std::string>(j, "file", "");
  f.delta = Get<int64_t>(j, "delta", 0);
  f.offset = Get<uint64_t>(j, "offset", 0);
  f.database = Get<std::string>(j, "database", "");
  bool needsCall = f.kind == FaultKind::kFail || f.kind == FaultKind::kSlow ||
                   f.kind == FaultKind::kShortRead;
  if (needsCall && f.call.empty()) throw std::invalid_argument("a fault without \"call\"");
  if ((f.kind == FaultKind::kSizeMismatch || f.kind == FaultKind::kChecksum) && f.file.empty()) {
    throw std::invalid_argument("a fault without \"file\"");
  }
  if (f.kind == FaultKind::kDestinations && f.database.empty()) {
    throw std::invalid_argument("a fault without \"database\"");
  }
  if (f.kind == FaultKind::kShortRead && f.pieceSize == 0) {
    throw std::invalid_argument("a short-read fault needs \"pieceSize\" above 0");
  }
  return f;
}

}  // namespace

std::vector<Location> Component::Locations() const {
  if (locations) return *locations;
  std::vector<Location> list;
  list.push_back({130, logs.directory});
  list.push_back({131, checkpointPath.empty() ? logs.directory : checkpointPath});
  for (const auto& f : files) list.push_back({f.typeCode, f.RestorePlace()});
  return list;
}

StorageGroup* ServerDescription::FindStorageGroup(uint64_t id) {
  for (auto& s : services) {
    for (auto& g : s.storageGroups) {
      if (g.id == id) return &g;
    }
  }
  return nullptr;
}

const StorageGroup* ServerDescription::FindStorageGroup(uint64_t id) const {
  return const_cast<ServerDescription*>(this)->FindStorageGroup(id);
}

const Component* ServerDescription::FindComponent(std::string_view name) const {
  for (const auto& c : components) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

void to_json(json& j, const ServerDescription& d) {
  j = json::object();
  bool is55 = d.kind == ServerKind::kExchange55;
  j["kind"] = is55 ? "exchange55" : "exchange2000";
  j["name"] = d.name;
  j["contentSeed"] = d.contentSeed;
  if (!is55) {
    j["restoreWrites"] = d.restoreWrites == RestoreWrites::kClient ? "client" : "library";
    json services = json::array();
    for (const auto& s : d.services) {
      json groups = json::array();
      for (const auto& g : s.storageGroups) {
        json databases = json::array();
        for (const auto& db : g.databases) {
          json files = json::array();
          for (const auto& f : db.files) files.push_back(FileToJson(f, false));
          databases.push_back({{"name", db.name}, {"guid", FormatGuid(db.guid)}, {"files", files}});
        }
        json group = {{"name", g.name},
                      {"id", g.id},
                      {"logs", LogsToJson(g.logs, false)},
                      {"circularLogging", g.circularLogging},
                      {"mounted", g.mounted},
                      {"databases", databases}};
        if (!g.restoreLogPath.empty()) group["restoreLogPath"] = g.restoreLogPath;
        groups.push_back(group);
      }
      services.push_back({{"annotation", s.annotation},
                          {"displayName", s.displayName},
                          {"storageGroups", groups}});
    }
    j["services"] = services;
  } else {
    j["storeRunning"] = d.storeRunning;
    json components = json::array();
    for (const auto& c : d.components) {
      json files = json::array();
      for (const auto& f : c.files) files.push_back(FileToJson(f, true));
      json component = {{"name", c.name}, {"files", files}, {"logs", LogsToJson(c.logs, true)}};
      if (!c.checkpointPath.empty()) component["checkpointPath"] = c.checkpointPath;
      if (c.locations) {
        json locations = json::array();
        for (const auto& l : *c.locations)
          locations.push_back({{"code", l.code}, {"path", l.path}});
        component["locations"] = locations;
      }
      components.push_back(component);
    }
    j["components"] = components;
  }
  json faults = json::array();
  for (const auto& f : d.faults) faults.push_back(FaultToJson(f));
  j["faults"] = faults;
}

void from_json(const json& j, ServerDescription& d) {
  d = ServerDescription{};
  std::string kind = j.at("kind").get<std::string>();
  if (kind == "exchange2000") {
    d.kind = ServerKind::kExchange2000;
  } else if (kind == "exchange55") {
    d.kind = ServerKind::kExchange55;
  } else {
    throw std::invalid_argument("unknown server kind \"" + kind + "\"");
  }
  d.name = Get<std::string>(j, "name", "");
  d.contentSeed = Get<uint64_t>(j, "contentSeed", 1);
  d.restoreWrites = Get<std::string>(j, "restoreWrites", "library") == "client"
                        ? RestoreWrites::kClient
                        : RestoreWrites::kLibrary;
  d.storeRunning = Get<bool>(j, "storeRunning", false);
  if (auto it = j.find("services"); it != j.end()) {
    for (const auto& js : *it) {
      Service s;
      s.annotation = js.at("annotation").get<std::string>();
      s.displayName = Get<std::string>(js, "displayName", s.annotation);
      for (const auto& jg : js.value("storageGroups", json::array())) {
        StorageGroup g;
        g.name = jg.at("name").get<std::string>();
        g.id = jg.at("id").get<uint64_t>();
        g.logs = LogsFromJson(jg.at("logs"));
        g.circularLogging = Get<bool>(jg, "circularLogging", false);
        g.mounted = Get<bool>(jg, "mounted", true);
        g.restoreLogPath = Get<std::string>(jg, "restoreLogPath", "");
        for (const auto& jd : jg.value("databases", json::array())) {
          Database db;
          db.name = jd.at("name").get<std::string>();
          auto guid = ParseGuid(jd.at("guid").get<std::string>());
          if (!guid) throw std::invalid_argument("bad GUID of database \"" + db.name + "\"");
          db.guid = *guid;
          for (const auto& jf : jd.value("files", json::array()))
            db.files.push_back(FileFromJson(jf));
          g.databases.push_back(std::move(db));
        }
        s.storageGroups.push_back(std::move(g));
      }
      d.services.push_back(std::move(s));
    }
  }
  if (auto it = j.find("components"); it != j.end()) {
    for (const auto& jc : *it) {
      Component c;
      c.name = jc.at("name").get<std::string>();
      for (const auto& jf : jc.value("files", json::array())) c.files.push_back(FileFromJson(jf));
      c.logs = LogsFromJson(jc.at("logs"));
      c.checkpointPath = Get<std::string>(jc, "checkpointPath", "");
      if (auto jl = jc.find("locations"); jl != jc.end()) {
        std::vector<Location> locations;
        for (const auto& e : *jl) {
          locations.push_back({e.at("code").get<uint16_t>(), e.at("path").get<std::string>()});
        }
        c.locations = std::move(locations);
      }
      d.components.push_back(std::move(c));
    }
  }
  for (const auto& jf : j.value("faults", json::array())) d.faults.push_back(FaultFromJson(jf));
}

bool LoadDescription(const std::filesystem::path& serverDirectory, ServerDescription* description,
                     std::string* error) {
  std::ifstream in(serverDirectory / kDescriptionFileName, std::ios::binary);
  if (!in) {
    *error = "no " + std::string(kDescriptionFileName) + " in " + serverDirectory.string();
    return false;
  }
  try {
    json j = json::parse(in);
    *description = j.get<ServerDescription>();
    return true;
  } catch (const std::exception& e) {
    *error = std::string(kDescriptionFileName) + ": " + e.what();
    return false;
  }
}

bool SaveDescription(const std::filesystem::path& serverDirectory,
                     const ServerDescription& description, std::string* error) {
  auto target = serverDirectory / kDescriptionFileName;
  auto temporary = serverDirectory / (std::string(kDescriptionFileName) + ".new");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << json(description).dump(2) << '\n';
    if (!out) {
      *error = "cannot write " + temporary.string();
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    *error = "cannot replace " + target.string() + ": " + ec.message();
    return false;
  }
  return true;
}

std::string FormatGuid(const Guid& g) {
  char text[40];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                g[15]);
  return text;
}

std::optional<Guid> ParseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
      text[23] != '-') {
    return std::nullopt;
  }
  uint8_t bytes[16];
  size_t k = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '-') {
      ++i;
      continue;
    }
    auto value = ParseCode(std::string("0x") + std::string(text.substr(i, 2)));
    if (!value || text[i] == '+' || text[i + 1] == '+') return std::nullopt;
    bytes[k++] = static_cast<uint8_t>(*value);
    i += 2;
  }
  // Text order is Data1..Data4; memory order keeps the first three groups little-endian.
  Guid g = {bytes[3], bytes[2], bytes[1],  bytes[0],  bytes[5],  bytes[4],  bytes[7],  bytes[6],
            bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]};
  return g;
}

std::string PatchFilePath(const Database& database) {
  std::string first = database.files.empty() ? database.name : database.files.front().path;
  size_t dot = first.find_last_of('.');
  size_t slash = first.find_last_of("\\/");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) first.resize(dot);
  return first + ".pat";
}

}  // namespace tarvex::sim
