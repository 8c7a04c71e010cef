// A stand-in library's message table asked as a Windows client asks it: FormatMessage with
// the module (through the OS layer). On Windows the libraries have no MessageTableLookup
// export; this takes its place in the tests, called the same way. A text stays valid until
// the next question.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os.h"

namespace tarvex::sim::testing {

class ModuleMessages {
 public:
  void Attach(Module* module) { module_ = module; }

  const char* operator()(uint32_t code) const {
    if (module_ == nullptr) return nullptr;
    std::optional<std::string> message = module_->Message(code);
    if (!message) return nullptr;
    text_ = *message;
    return text_.c_str();
  }

  bool operator==(std::nullptr_t) const { return module_ == nullptr; }

 private:
  Module* module_ = nullptr;
  mutable std::string text_;
};

}  // namespace tarvex::sim::testing
