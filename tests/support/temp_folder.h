// A fresh folder per test for INI fixtures, removed with everything in it at
// the end of the test. Paths are spelled with the system's own separator.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace comobjs_test {

class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "comobjs-";
        name += info ? info->name() : "test";
        for (char& c : name) {
            if (c == '/' || c == '\\') c = '_';
        }
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(const std::string& name = std::string()) const {
        return name.empty() ? folder_.string() : (folder_ / name).string();
    }
    // The same path spelled with "/" only.
    std::string GenericPath(const std::string& name) const { return (folder_ / name).generic_string(); }

    // Writes `content` byte for byte and returns the file's path.
    std::string Write(const std::string& name, const std::string& content) const {
        std::string path = Path(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        EXPECT_TRUE(out.good()) << path;
        return path;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path folder_;
};

}  // namespace comobjs_test
