// UTF-8 and UTF-16 text, and names compared as Windows compares them.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// `text` folded to upper case as Windows compares names (file names, registry keys and
// values); two names match when their folded forms are equal.
std::string FoldCase(std::string_view text);

// One UTF-16 unit folded as FoldCase folds it.
char16_t FoldUnit(char16_t c);

// Ill-formed input (unpaired surrogates, bytes that are no UTF-8) becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace tarvex
