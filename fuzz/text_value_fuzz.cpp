// Arbitrary raw values through the text resolution, against a small INI file
// with a string list: the member always ends holding a text, never longer
// than the raw value unless it is a text of the list.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/windows_api.h"
#include "runstrings/text_values.h"
#include "support/narrow_text.h"

using namespace comobjs;

namespace {

std::string g_folder;
std::string g_iniFile;
size_t g_longestText = 0;

void Require(bool condition) {
    if (!condition) std::abort();
}

// The fixture lives in a folder of this run's own, gone when the run ends,
// so that runs from several checkouts at once do not share one file.
void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

void WriteFixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "comobjs-text-value-fuzz-XXXXXX").string();
    Require(mkdtemp(&pattern[0]) != nullptr);
    g_folder = pattern;
    std::atexit(RemoveFolder);
    const std::filesystem::path folder = g_folder;
    const char* texts[] = {"First", "  \"quoted ; text\"  ", "@1", ("line\xA4\xA6" "break"), "#2"};
    std::string content = "[(%s)::Strings]\r\n";
    for (size_t i = 0; i < 3; ++i) content += std::to_string(i + 1) + "=" + texts[i] + "\r\n";
    content += "[:Strings]\r\n";
    for (size_t i = 3; i < 5; ++i) content += std::to_string(i + 1) + "=" + texts[i] + "\r\n";
    for (const char* text : texts) g_longestText = std::max(g_longestText, std::strlen(text));
    g_iniFile = (folder / "catalog.ini").string();
    std::ofstream(g_iniFile, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteFixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool withFile = (data[0] & 1) != 0;
    std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
    raw.resize(std::strlen(raw.c_str()));
    const std::string stored = raw;
    UnescapeLineBreaks(raw);

    const char* file = withFile ? g_iniFile.c_str() : nullptr;
    BSTR member = ToWideBstr(std::string("previous"));
    HRESULT hr = ResolveTextValue(raw.c_str(), &member, file);
    Require(hr == S_OK);
    Require(member != nullptr);
    Require(SysStringLen(member) <= std::max(raw.size(), g_longestText));

    // The stored form resolved in one pass gives the same text.
    BSTR direct = ToWideBstr(std::string("previous"));
    Require(ResolveStoredTextValue(stored.c_str(), &direct, file) == S_OK);
    Require(direct != nullptr && SysStringLen(direct) == SysStringLen(member));
    Require(std::memcmp(direct, member, SysStringLen(member) * sizeof(OLECHAR)) == 0);
    SysFreeString(direct);
    SysFreeString(member);
    return 0;
}
