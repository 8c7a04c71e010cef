// For the layout tests of both stream formats: where a test's writer put each header field,
// so that a test can change one field of a written stream and read it back.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::testing {

// Where the writer put a header field.
struct Field {
  std::string name;
  size_t offset;
  size_t width;
};

struct WrittenStream {
  std::vector<uint8_t> bytes;
  size_t writes = 0;
  std::vector<Field> fields;
};

// Records the fields of one header starting at `offset`, named "<element> <field>".
inline void AddFields(WrittenStream* stream, size_t offset, const std::string& element,
                      std::initializer_list<std::pair<const char*, size_t>> widths) {
  for (const auto& [name, width] : widths) {
    stream->fields.push_back({element + " " + name, offset, width});
    offset += width;
  }
}

inline const Field& FieldNamed(const WrittenStream& stream, const std::string& name) {
  for (const Field& field : stream.fields) {
    if (field.name == name) return field;
  }
  ADD_FAILURE() << "no field " << name;
  return stream.fields.front();
}

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// `text` as the stream stores it, two bytes a unit, low byte first.
inline std::vector<uint8_t> Utf16Le(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

}  // namespace tarvex::testing
