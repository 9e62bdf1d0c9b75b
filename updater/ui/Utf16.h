// UTF-8 and UTF-16, the encodings of the framework's texts and of the
// platform's window texts and binary dialog templates.
#pragma once

#include <string>
#include <string_view>

namespace oskiva {

// Malformed input (a stray or truncated sequence, an overlong form, a
// surrogate or a value above U+10FFFF in UTF-8, an unpaired surrogate in
// UTF-16) becomes U+FFFD, one for each byte or unit that cannot be decoded.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace oskiva
