// What every EDBBCLI.DLL call that starts a conversation does first: find the Exchange 5.5
// server and the component it names, and check that the description can serve it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "simulator/description.h"
#include "simulator/server.h"

namespace tarvex::sim::edb {

inline constexpr const char* kLibrary = "EDB";

// The two components an Exchange 5.5 server offers.
bool IsComponentName(std::u16string_view name);

// Opens `serverName` and finds `componentName` in it. *server is set as soon as the server's
// directory is known (so a later refusal can still be traced there); *component is the index
// of the component. 0, or the code to answer with a reason in *detail.
[[nodiscard]] int32_t OpenComponent(const char16_t* serverName, const char16_t* componentName,
                                    Server* server, size_t* component, std::string* detail);

// Whether a component's files can be listed as the library lists them: each database file
// with a type code of its own (not 0, 130 or 131, bit 0x20 clear), the logs with bit 0x20.
[[nodiscard]] bool ValidComponent(const Component& component, std::string* problem);

// The name of the in-progress mark of `what` ("backup", "restore") of a component.
std::string MarkName(std::string_view what, std::string_view component);

}  // namespace tarvex::sim::edb
