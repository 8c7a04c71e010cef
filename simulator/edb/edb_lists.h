// The lists EDBBCLI.DLL hands out: multi-strings whose every entry is one code unit (a type
// or location code) followed by a name, each entry NUL-terminated, an empty entry closing the
// list. The client gives them back with BackupFree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/allocations.h"

namespace tarvex::sim::edb {

struct CodedName {
  uint16_t code = 0;
  std::string name;  // UTF-8 drive path
};

std::u16string CodedList(const std::vector<CodedName>& entries);
// For the trace: [0x1 "C:\x\PRIV.EDB", 0x82 "C:\x"].
std::string FormatCodedList(const std::vector<CodedName>& entries);

// Registers a copy of `list` as a block of `kind` that the client must give back, and
// answers the address the client sees.
char16_t* HandOut(const std::u16string& list, BlockKind kind,
                  const std::filesystem::path& serverDirectory, std::string_view origin);

// The size of a list in bytes, its closing empty entry included.
uint32_t ListBytes(const std::u16string& list);

}  // namespace tarvex::sim::edb
