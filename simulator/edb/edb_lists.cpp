/*
 * Builds the coded multi-strings, prints them for the trace and hands them to the client. A caller
 * builds one with CodedList, passes it to HandOut for an address and reports ListBytes as its
 * size. One entry of code 1 and name C:\A takes 1 + 4 + 1 units; with the closing unit the list
 * has 7 units, or 14 bytes.
 */
#include "simulator/edb/edb_lists.h"

#include <cstdio>
#include <memory>

#include "simulator/edb/edb_server.h"
#include "simulator/text.h"
#include "simulator/trace.h"

namespace tarvex::sim::edb {

std::u16string CodedList(const std::vector<CodedName>& entries) {
  std::u16string list;
  for (const auto& e : entries) {
    list.push_back(static_cast<char16_t>(e.code));
    list += ToUtf16(e.name);
    list.push_back(u'\0');
  }
  list.push_back(u'\0');
  return list;
}

std::string FormatCodedList(const std::vector<CodedName>& entries) {
  std::string text = "[";
  for (const auto& e : entries) {
    if (text.size() > 1) text += ", ";
    char code[16];
    std::snprintf(code, sizeof code, "0x%X ", e.code);
    text += code;
    text += TraceQuote(e.name);
  }
  text.push_back(']');
  return text;
}

char16_t* HandOut(const std::u16string& list, BlockKind kind,
                  const std::filesystem::path& serverDirectory, std::string_view origin) {
  auto block = std::make_unique<HeldBlock<std::u16string>>();
  block->value = list;
  // The address is that of the string inside the heap block, so moving the unique_ptr into
  // Allocations leaves it valid.
  char16_t* address = block->value.data();
  Allocations::Instance().Add(address, std::move(block), kind, serverDirectory, kLibrary,
                              std::string(origin));
  return address;
}

uint32_t ListBytes(const std::u16string& list) {
  return static_cast<uint32_t>(list.size() * sizeof(char16_t));
}

}  // namespace tarvex::sim::edb
