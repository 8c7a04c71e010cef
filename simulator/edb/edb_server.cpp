/*
 * Resolves a client's server and component names to an open server and a component index. The
 * checks of OpenComponent run from the general to the particular, and the first that fails decides
 * the code and the reason. An Exchange 2000 server is therefore refused before the component name
 * is looked at. ValidComponent comes last, on the one component that was asked for.
 */
#include "simulator/edb/edb_server.h"

#include <set>

#include "simulator/edb/edb_codes.h"
#include "simulator/text.h"

namespace tarvex::sim::edb {

namespace {

// Leaves bit 0x20 to the caller, since database files need it clear and logs need it set.
bool CodeIsFree(uint16_t code) { return code != 0 && code != 130 && code != 131; }

}  // namespace

bool IsComponentName(std::u16string_view name) {
  return name == u"Exchange MDB Database" || name == u"Exchange DS Database";
}

int32_t OpenComponent(const char16_t* serverName, const char16_t* componentName, Server* server,
                      size_t* component, std::string* detail) {
  if (!serverName || !componentName) {
    *detail = "no server or component name";
    return kInvalidParameter;
  }
  switch (Server::Open(std::u16string_view(serverName), server, detail)) {
    case ServerError::kNone: break;
    case ServerError::kBadDescription: return kBadDescription;
    default: return kServerNotFound;
  }
  const ServerDescription& d = server->description();
  if (d.kind != ServerKind::kExchange55) {
    *detail = server->name() + " is an Exchange 2000 server";
    return kNotExchange55;
  }
  std::u16string_view wanted(componentName);
  if (!IsComponentName(wanted)) {
    *detail = "not an Exchange 5.5 database component";
    return kComponentNotServed;
  }
  std::string name = ToUtf8(wanted);
  for (size_t i = 0; i < d.components.size(); ++i) {
    if (d.components[i].name != name) continue;
    // A bad component elsewhere in the description does not stop a conversation with this one.
    if (!ValidComponent(d.components[i], detail)) return kBadDescription;
    *component = i;
    return 0;
  }
  *detail = "the description has no component \"" + name + "\"";
  return kComponentNotFound;
}

bool ValidComponent(const Component& c, std::string* problem) {
  std::set<uint16_t> seen;
  for (const auto& f : c.files) {
    // insert reports false for a code already seen: with codes 4, 5 and 4, the third file fails.
    if (!CodeIsFree(f.typeCode) || (f.typeCode & 0x20) != 0 || !seen.insert(f.typeCode).second) {
      *problem = "database file " + f.path + " has type code " + HexCode(f.typeCode) +
                 ": each needs its own, not 0, 130 or 131, bit 0x20 clear";
      return false;
    }
  }
  if (!CodeIsFree(c.logs.typeCode) || (c.logs.typeCode & 0x20) == 0) {
    *problem = "the logs of " + c.name + " have type code " + HexCode(c.logs.typeCode) +
               ": it needs bit 0x20";
    return false;
  }
  return true;
}

std::string MarkName(std::string_view what, std::string_view component) {
  std::string name(what);
  name.push_back('-');
  // Folding makes spellings that differ only in case share one mark.
  for (char ch : FoldCase(component)) name.push_back(ch == ' ' ? '-' : ch);
  return name;
}

}  // namespace tarvex::sim::edb
