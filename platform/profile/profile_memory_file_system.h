// A file system held in memory, for tests and fuzzers: the engine's reads
// and writes through it cost no system calls and no disk flushes. Folders
// are not modelled: every folder exists. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/profile/profile_file_system.h"

namespace profile::detail {

class PROFILE_TEST_API MemoryFileSystem final : public FileSystem {
public:
    void Put(const std::string& path, std::string bytes);
    bool Get(const std::string& path, std::string& bytes) const;
    void Remove(const std::string& path);
    // Makes `path` a name that is not a regular file (a folder, a FIFO).
    void PutUnusable(const std::string& path);
    // Makes every following Replace fail with `error` (0: succeed again).
    void FailReplaces(uint32_t error) noexcept;

    FileStatus Stat(const std::string& path) override;
    uint32_t Read(const std::string& path, TextBytes& bytes, FileStamp& stamp) override;
    uint32_t ReplaceWith(const std::string& path, const std::string_view* pieces, size_t count, FileStamp& stamp,
                         const ReplaceCheck& check) override;
    uint32_t CheckFolderOf(const std::string&) override { return 0; }
    void EnsureFolder(const std::string&) override {}

private:
    struct File {
        std::string bytes;
        uint64_t identity = 0;
        bool usable = true;
    };
    FileStamp StampOf(const File& file) const noexcept;

    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    uint64_t nextIdentity_ = 1;
    uint32_t replaceError_ = 0;
};

}  // namespace profile::detail
