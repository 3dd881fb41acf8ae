// The committed versions of the files the engine uses. Each version is one
// parsed copy of its file as read or written, never changed once made, so
// a reader holds it for as long as it reads. Outside a scope every call
// checks its file (one stat) and gets the known version while the file's
// stamp holds, else reads it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/profile/profile_document.h"
#include "platform/profile/profile_file_system.h"

namespace profile::detail {

// One committed version of a file; never changed once published.
struct Snapshot {
    Document doc;
    FileStamp stamp;
    bool exists = false;
    uint64_t generation = 0;  // tells versions apart without comparing them
};
using SnapshotPtr = std::shared_ptr<const Snapshot>;

// A new version with a generation of its own.
std::shared_ptr<Snapshot> NewSnapshot();

class VersionCache {
public:
    // Never destroyed, so that calls made while the process shuts down work.
    static VersionCache& Instance();

    // The committed version of `path`, read again when the file changed.
    // Null (error set) when the name cannot be read as a file; a missing
    // file gives an empty version with `exists` false.
    SnapshotPtr Current(const std::string& path, uint32_t& error);
    // Makes `snapshot` the known version of `path`.
    void Publish(const std::string& path, const SnapshotPtr& snapshot);
    void Forget(const std::string& path);
    void DropAll();
    // The lock that serialises this process's commits to `path`.
    std::shared_ptr<std::mutex> CommitLock(const std::string& path);

private:
    struct FileEntry {
        SnapshotPtr kept;
        std::weak_ptr<const Snapshot> live;
        std::shared_ptr<std::mutex> commit;
        uint64_t lastUse = 0;
    };

    VersionCache() = default;
    void EvictOthers(const std::string& keep);

    std::mutex mutex_;  // guards files_ and clock_; no I/O is done under it
    std::unordered_map<std::string, FileEntry> files_;
    uint64_t clock_ = 0;
};

}  // namespace profile::detail
