#include "platform/profile/profile_versions.h"

#include <atomic>

namespace profile::detail {

namespace {

// Parsed copies stay cached between uses while their files are unchanged,
// within this many bytes for all of them together (a catalogue of 100,000
// entries takes about 50 MB), the least recently used let go first; a copy
// larger than all of it lives only while someone uses it. Memory kept is
// memory the next large load cannot reuse, so the budget is modest.
constexpr size_t kKeptBytes = size_t{64} << 20;
// And at most this many copies.
constexpr size_t kKeptFiles = 8;

std::atomic<uint64_t> g_generation{0};

}  // namespace

std::shared_ptr<Snapshot> NewSnapshot() {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->generation = ++g_generation;
    return snapshot;
}

VersionCache& VersionCache::Instance() {
    static VersionCache* const cache = new VersionCache;
    return *cache;
}

SnapshotPtr VersionCache::Current(const std::string& path, uint32_t& error) {
    error = 0;
    FileSystem& fs = ActiveFileSystem();
    const FileStatus status = fs.Stat(path);
    if (status.state == FileState::Unusable) {
        Forget(path);
        error = status.error ? status.error : ERROR_ACCESS_DENIED;
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = files_.find(path);
        if (it != files_.end()) {
            SnapshotPtr known = it->second.kept ? it->second.kept : it->second.live.lock();
            if (known && (status.state == FileState::Missing ? !known->exists
                                                             : known->exists && known->stamp == status.stamp)) {
                it->second.lastUse = ++clock_;
                return known;
            }
        }
    }
    auto fresh = NewSnapshot();
    if (status.state == FileState::Present) {
        TextBytes bytes;
        const uint32_t readError = fs.Read(path, bytes, fresh->stamp);
        if (readError && readError != ERROR_FILE_NOT_FOUND) {
            Forget(path);
            error = readError;
            return nullptr;
        }
        if (!readError) {
            fresh->doc = Document::Parse(std::move(bytes));
            fresh->exists = true;
        }
    }
    Publish(path, fresh);
    return fresh;
}

void VersionCache::Publish(const std::string& path, const SnapshotPtr& snapshot) {
    std::lock_guard<std::mutex> lock(mutex_);
    FileEntry& entry = files_[path];
    entry.lastUse = ++clock_;
    if (snapshot->doc.Footprint() <= kKeptBytes) {
        entry.kept = snapshot;
        entry.live.reset();
    } else {
        entry.kept.reset();
        entry.live = snapshot;
    }
    EvictOthers(path);
}

void VersionCache::Forget(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = files_.find(path);
    if (it != files_.end()) {
        it->second.kept.reset();
        it->second.live.reset();
    }
}

void VersionCache::DropAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [path, entry] : files_) {
        entry.kept.reset();
        entry.live.reset();
    }
}

std::shared_ptr<std::mutex> VersionCache::CommitLock(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    FileEntry& entry = files_[path];
    if (!entry.commit) entry.commit = std::make_shared<std::mutex>();
    return entry.commit;
}

void VersionCache::EvictOthers(const std::string& keep) {
    size_t kept = 0;
    size_t bytes = 0;
    for (const auto& [path, entry] : files_)
        if (entry.kept) {
            ++kept;
            bytes += entry.kept->doc.Footprint();
        }
    while (kept > kKeptFiles || bytes > kKeptBytes) {
        FileEntry* oldest = nullptr;
        for (auto& [path, entry] : files_)
            if (entry.kept && path != keep && (!oldest || entry.lastUse < oldest->lastUse)) oldest = &entry;
        if (!oldest) return;
        bytes -= oldest->kept->doc.Footprint();
        // Still usable while someone holds it.
        oldest->live = oldest->kept;
        oldest->kept.reset();
        --kept;
    }
    // Entries that hold nothing (and whose commit lock nobody holds) go.
    if (files_.size() > 4 * kKeptFiles) {
        for (auto it = files_.begin(); it != files_.end();) {
            const FileEntry& e = it->second;
            if (it->first != keep && !e.kept && e.live.expired() && (!e.commit || e.commit.use_count() == 1))
                it = files_.erase(it);
            else
                ++it;
        }
    }
}

}  // namespace profile::detail
