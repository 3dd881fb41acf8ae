// Text at the tool's edges: UTF-8 on the command line and in JSON, wide
// text in the objects, the ANSI code page (Windows-1252 here) in INI files.
#pragma once

#include <string>

#include "kit/bstr.h"
#include "platform/windows_api.h"

namespace catalogue {

using WideString = std::basic_string<OLECHAR>;

// False when `utf8` is not well-formed UTF-8.
bool Utf8ToWide(const std::string& utf8, WideString& wide);
std::string WideToUtf8(const WideString& wide);

// False when a character has no form in the ANSI code page.
bool WideToNarrow(const WideString& wide, std::string& narrow);
WideString NarrowToWide(const std::string& narrow);
std::string NarrowToUtf8(const std::string& narrow);

// The BSTR holds exactly `text`, embedded NULs included.
kit::UniqueBstr MakeBstr(const WideString& text);
WideString FromBstr(BSTR text);
// The narrow text as a BSTR, for names the module narrows again.
kit::UniqueBstr NarrowBstr(const std::string& narrow);

}  // namespace catalogue
