#include "tests/windows_profile/profile_files.h"

#include <cstdio>
#include <fstream>

namespace windows_profile_test {

std::string Escape(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n' || (c >= 0x20 && c < 0x7F && c != '\\')) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string WineRewrite(const std::string& bytes, const std::string& scratch) {
    {
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // A section added and removed again: each write rewrites the file.
    WritePrivateProfileStringA("~rewrite~", "k", "v", scratch.c_str());
    WritePrivateProfileStringA("~rewrite~", nullptr, nullptr, scratch.c_str());
    std::string result = ReadBytes(scratch);
    std::remove(scratch.c_str());
    return result;
}

std::string NarrowText(const std::string& bytes) {
    if (bytes.size() < 2 || bytes[0] != '\xff' || bytes[1] != '\xfe') return bytes;
    std::wstring wide((bytes.size() - 2) / 2, L'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                       static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    if (wide.empty()) return std::string();
    const int n = WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], n, nullptr, nullptr);
    return narrow;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        pos = end + 1;
    }
    return lines;
}

}  // namespace windows_profile_test
