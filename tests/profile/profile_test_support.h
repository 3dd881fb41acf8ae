// Fixtures of the profile engine tests: a fresh folder per test, byte-exact
// file access, and the engine's calls in forms that are easy to compare.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile/profile_engine.h"
#include "platform/windows_api.h"

namespace profile_test {

using namespace std::string_literals;

class TestFolder {
public:
    TestFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "profile-";
        name += info ? info->name() : "test";
        for (char& c : name)
            if (c == '/' || c == '\\') c = '_';
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    std::string Path(const std::string& name = std::string()) const {
        return name.empty() ? folder_.string() : (folder_ / name).string();
    }

    // Writes `content` byte for byte, with a modification time of its own so
    // that a parsed copy of an earlier version is never taken for it.
    std::string Write(const std::string& name, const std::string& content) const {
        const std::string path = Path(name);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << content;
            EXPECT_TRUE(out.good()) << path;
        }
        static int bump = 0;
        std::error_code ignored;
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(++bump),
            ignored);
        return path;
    }

    // Names of the entries in the folder (to see that no temporary is left).
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path folder_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// GetString into a buffer of `size` bytes prefilled with '#': the return
// value and the bytes up to and including the terminator(s) it wrote.
struct Answer {
    uint32_t returned = 0;
    std::string bytes;
};

inline Answer Get(const char* section, const char* key, const char* def, uint32_t size, const std::string& file,
                  size_t terminators = 1) {
    std::vector<char> buf(size + 4, '#');
    Answer answer;
    answer.returned = profile::GetString(section, key, def, buf.data(), size, file.c_str());
    const size_t shown = std::min<size_t>(answer.returned + terminators, size);
    answer.bytes.assign(buf.data(), shown);
    return answer;
}

// A value as GetString gives it with a large buffer.
inline std::string Value(const char* section, const char* key, const std::string& file, const char* def = "<def>") {
    std::vector<char> buf(1 << 20);
    const uint32_t n = profile::GetString(section, key, def, buf.data(), static_cast<uint32_t>(buf.size()), file.c_str());
    return std::string(buf.data(), n);
}

inline bool Write(const char* section, const char* key, const char* value, const std::string& file,
                  uint32_t* error = nullptr) {
    uint32_t ignored = 0;
    return profile::WriteString(section, key, value, file.c_str(), error ? error : &ignored);
}

// UTF-16LE bytes with a byte-order mark.
inline std::string Utf16File(const std::u16string& text) {
    std::string bytes("\xFF\xFE");
    for (const char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// The engine's copies of earlier tests' files do not matter (every test has
// its own folder); this drops them so that a test reads from the disk.
inline void ForgetCachedFiles() {
    uint32_t ignored = 0;
    profile::WriteString(nullptr, nullptr, nullptr, nullptr, &ignored);
}

}  // namespace profile_test
