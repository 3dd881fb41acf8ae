// Helpers shared by the catalogue tests: INI fixtures in a fresh folder,
// committed fixture files, and texts between narrow, wide and BSTR.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/bstr.h"
#include "platform/windows_api.h"
#include "support/narrow_text.h"
#include "tests/support/temp_folder.h"

namespace catalogue_test {

using comobjs_test::TempFolder;

// A BSTR from narrow (Windows-1252) text, NUL characters included.
inline kit::UniqueBstr Bstr(const std::string& narrow) {
    return kit::UniqueBstr::attach(comobjs::ToWideBstr(narrow));
}

inline std::string Narrow(BSTR text) { return comobjs::ToNarrow(text); }

// The committed fixture `name`, byte for byte.
inline std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(COMOBJS_RUNSTRINGS_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadFile(const std::string& path) { return TempFolder::Read(path); }

// Gives a folder a short name again before the test's folder is removed:
// Windows removes nothing under a path of MAX_PATH characters or more.
class LongFolderRemover {
public:
    explicit LongFolderRemover(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~LongFolderRemover() {
        std::error_code ignored;
        std::filesystem::rename(folder_, folder_.parent_path() / "long", ignored);
    }
    LongFolderRemover(const LongFolderRemover&) = delete;
    LongFolderRemover& operator=(const LongFolderRemover&) = delete;

private:
    std::filesystem::path folder_;
};

inline bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// The value of a key as the profile function reads it; "<missing>" when absent.
inline std::string Raw(const std::string& file, const std::string& section, const std::string& key) {
    std::vector<char> buffer(1 << 16);
    const char* marker = "<missing>";
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), marker, buffer.data(),
                                       static_cast<DWORD>(buffer.size()), file.c_str());
    return std::string(buffer.data(), n);
}

// Key names of a section in file order.
inline std::vector<std::string> Keys(const std::string& file, const std::string& section) {
    std::vector<char> buffer(1 << 16);
    DWORD n = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                       file.c_str());
    std::vector<std::string> keys;
    for (const char* p = buffer.data(); p < buffer.data() + n && *p; p += std::strlen(p) + 1) keys.push_back(p);
    return keys;
}

}  // namespace catalogue_test
