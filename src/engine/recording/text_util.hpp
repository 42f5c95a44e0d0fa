// Texts and files shared by the recording formats: the quoted form of a text, full lowercasing,
// and writing a whole file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kinetra::recording {

/// `s` between double quotes with \\, \", \t, \r, \n and \0 escaped, and every control, format,
/// surrogate, private-use, unassigned, separator (but the space) or grapheme-extending character
/// written as \u{hex}.
std::string quoted(std::string_view s);

/// Full Unicode lowercasing (multi-character mappings and the final form of sigma included).
std::string to_lower(std::string_view s);

/// Creates or truncates `path` and writes `data` to it. Throws kinetra::OsError
/// "<description> (os error <n>)", or "file name contained an unexpected NUL byte".
void write_whole_file(const std::string& path, std::string_view data);

}  // namespace kinetra::recording
