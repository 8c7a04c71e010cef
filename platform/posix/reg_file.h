// A registry export file (`.reg`, as regedit writes it) read into memory: the stand-in for
// HKEY_LOCAL_MACHINE.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::posix {

struct RegistryValue {
  uint32_t type = 0;
  std::vector<uint8_t> data;  // as the registry stores it: strings in UTF-16LE
};

struct RegistryKeyValues {
  std::map<std::string, RegistryValue> values;  // by folded name; "" is the default value
};

// Keys below HKEY_LOCAL_MACHINE by folded path ("SOFTWARE\MICROSOFT"); every key that a
// section names brings its parents with it.
using RegistryImage = std::map<std::string, RegistryKeyValues>;

// Parses the whole file. A file that doesn't follow the format gives false and what is
// wrong with it in `problem`; `image` is then empty.
bool ParseRegistryFile(std::string_view bytes, RegistryImage* image, std::string* problem);

// The folded form of a key path: separators single, none at either end.
std::string FoldKeyPath(std::string_view path);

}  // namespace tarvex::posix
