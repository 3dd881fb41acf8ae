#include "platform/profile/profile_memory_file_system.h"

#include <utility>

namespace profile::detail {

FileStamp MemoryFileSystem::StampOf(const File& file) const noexcept {
    FileStamp stamp;
    stamp.exists = true;
    stamp.identity = file.identity;  // a new one for every version
    stamp.size = file.bytes.size();
    return stamp;
}

void MemoryFileSystem::Put(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    File& file = files_[path];
    file.bytes = std::move(bytes);
    file.identity = nextIdentity_++;
    file.usable = true;
}

bool MemoryFileSystem::Get(const std::string& path, std::string& bytes) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = files_.find(path);
    if (it == files_.end() || !it->second.usable) return false;
    bytes.assign(it->second.bytes.data(), it->second.bytes.size());
    return true;
}

void MemoryFileSystem::Remove(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(path);
}

void MemoryFileSystem::PutUnusable(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    File& file = files_[path];
    file.bytes.clear();
    file.identity = nextIdentity_++;
    file.usable = false;
}

void MemoryFileSystem::FailReplaces(uint32_t error) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    replaceError_ = error;
}

FileStatus MemoryFileSystem::Stat(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    FileStatus status;
    const auto it = files_.find(path);
    if (it == files_.end()) return status;
    if (!it->second.usable) {
        status.state = FileState::Unusable;
        status.error = ERROR_ACCESS_DENIED;
        return status;
    }
    status.state = FileState::Present;
    status.stamp = StampOf(it->second);
    return status;
}

uint32_t MemoryFileSystem::Read(const std::string& path, TextBytes& bytes, FileStamp& stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = files_.find(path);
    if (it == files_.end()) return ERROR_FILE_NOT_FOUND;
    if (!it->second.usable) return ERROR_ACCESS_DENIED;
    bytes.assign(it->second.bytes.data(), it->second.bytes.size());
    stamp = StampOf(it->second);
    return 0;
}

uint32_t MemoryFileSystem::ReplaceWith(const std::string& path, const std::string_view* pieces, size_t count,
                                       FileStamp& stamp, const ReplaceCheck& check) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) bytes.append(pieces[i].data(), pieces[i].size());
    std::lock_guard<std::mutex> lock(mutex_);
    if (replaceError_) return replaceError_;
    if (check.expected) {
        const auto it = files_.find(path);
        const FileStamp now = it == files_.end() ? FileStamp() : StampOf(it->second);
        if (now != *check.expected) return platform::kErrorFileChanged;
    }
    File& file = files_[path];
    if (!file.usable) return ERROR_ACCESS_DENIED;
    file.bytes = std::move(bytes);
    file.identity = nextIdentity_++;
    stamp = StampOf(file);
    return 0;
}

}  // namespace profile::detail
