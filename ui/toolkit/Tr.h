#pragma once

#include <initializer_list>
#include <string>

namespace vy {

// The program's own text in the language it shows: `text` is the Chinese
// source, looked up in the installed table (the source itself when there is
// no table or no entry). Never pass a name the user gave.
std::string Tr(const std::string& text);

// Tr(format) with each "%s" filled by the next argument in order ("%%" is a
// percent sign). Arguments are inserted as they are, so user-given names
// stay untranslated and a stray placeholder cannot read past them.
std::string TrFormat(const std::string& format, std::initializer_list<std::string> args);

} // namespace vy
