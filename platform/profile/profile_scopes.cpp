#include "platform/profile/profile_scopes.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_commit_lock.h"
#include "platform/profile/profile_api_engine.h"
#include "platform/profile/profile_blocks.h"
#include "platform/profile/profile_engine.h"
#include "platform/profile/profile_file_system.h"
#include "platform/profile/profile_write_log.h"
#include "platform/windows_api.h"

namespace profile {

namespace detail {

namespace {

// A file is written in pieces of its document's buffer when there are at
// most this many, plus one per this many bytes; otherwise joined first.
constexpr size_t kMostWrittenRuns = 64;
constexpr size_t kBytesPerWrittenRun = 4096;

struct ScopeFile {
    SnapshotPtr base;                 // the version the scope read; null when unusable
    uint32_t baseError = 0;           // why it is null
    std::unique_ptr<Document> own;    // base with the scope's writes
    // Every write of the scope, also those that changed nothing in `own`:
    // on a newer version they may. Some records may point into own's
    // buffer; an edit that replaces that buffer pins them before it goes.
    WriteLog log;
    bool written = false;             // listed in the scope's files to commit
    bool dirty = false;               // own differs from base (or the file is to be created)
    // Set when an edit cut short took earlier writes with it: the file then
    // takes no more writes from the scope, and its commit fails with this.
    uint32_t failed = 0;
    std::string windowsFolder;
    // The section the scope's last several-key read found: readers go
    // through a file's sections in order.
    uint32_t sectionHint = 0;
};

// The scope's copy of the file, made at its first write.
Document& CopyToWrite(ScopeFile& sf) {
    if (!sf.own) {
        sf.own = std::make_unique<Document>(sf.base->doc);
        sf.own->KeepReplacedText(true);
    }
    return *sf.own;
}

// After an edit of the copy: when it replaced the buffer the log points
// into, the log takes what it needs from the old one, which then goes.
void AfterEdit(ScopeFile& sf) {
    if (!sf.own->TextReplaced()) return;
    sf.log.Pin(sf.own->ReplacedText());
    sf.own->DropReplacedText();
}

// After an edit cut short the copy is unknown and goes. When the scope had
// written to it before, those writes go with it: the file fails, rather than
// take the scope's later writes without them.
void DropCopy(ScopeFile& sf) noexcept {
    if (sf.dirty || !sf.log.empty()) sf.failed = ERROR_NOT_ENOUGH_MEMORY;
    sf.own.reset();
    sf.log.clear();
    sf.dirty = false;
}

struct ScopeState {
    unsigned depth = 0;
    std::unordered_map<std::string, ScopeFile> files;  // by resolved path
    std::vector<std::string> changed;                  // first write first
    // The last file name asked for and what it resolved to: callers use
    // one file for many calls in a row.
    std::string lastName;
    bool lastNull = false;
    ScopeFile* lastFile = nullptr;
    const std::string* lastPath = nullptr;  // the key of lastFile in files
};

// The open scope of the thread, or null. A plain pointer: thread-local
// objects with destructors are not safe with every compiler's thread-local
// storage (MinGW's frees the storage before it runs them). The state lives
// from the outermost ScopeEnter to its ScopeLeave.
thread_local ScopeState* t_scope = nullptr;

// The scope's entry for `file`, checked against the disk on first use.
ScopeFile* ScopeFileFor(ScopeState& scope, const char* file, const std::string*& path) {
    if (scope.lastFile && (file ? !scope.lastNull && IsSameText(scope.lastName, file) : scope.lastNull)) {
        path = scope.lastPath;
        return scope.lastFile;
    }
    ResolvedName name = ResolveFileName(file);
    if (name.path.empty()) return nullptr;
    auto [it, inserted] = scope.files.try_emplace(name.path);
    if (inserted) {
        it->second.base = VersionCache::Instance().Current(name.path, it->second.baseError);
        it->second.windowsFolder = std::move(name.windowsFolder);
    }
    scope.lastNull = !file;
    scope.lastName = file ? file : "";
    scope.lastFile = &it->second;
    scope.lastPath = &it->first;
    path = &it->first;
    return &it->second;
}

// The scope's writes applied to `latest`, the newest version of the file:
// the scope's own copy when it was made from that version, else the writes
// replayed onto it, as they would have gone one by one. Null when they
// change nothing.
std::shared_ptr<Snapshot> NextVersion(ScopeFile& sf, const Snapshot& latest) {
    auto next = NewSnapshot();
    if (sf.own && sf.base && latest.generation == sf.base->generation) {
        if (!sf.dirty) return nullptr;
        next->doc = std::move(*sf.own);
        next->doc.KeepReplacedText(false);
        sf.own.reset();
    } else {
        next->doc = latest.doc;
        if (!sf.log.Replay(next->doc, sf.own.get()) && latest.exists) return nullptr;
    }
    return next;
}

// Writes `next` over `target` while it is still `latest`. Written from the
// document's own buffer, a few runs of it, rather than copied into one
// string first; a file of many small edits is joined.
uint32_t WriteVersion(const std::string& target, Snapshot& next, const Snapshot& latest,
                      platform::FileCommitLock* lock) {
    ReplaceCheck check;
    check.expected = &latest.stamp;
    check.lock = lock;
    std::vector<std::string_view> runs;
    if (next.doc.SerializedRuns(runs, kMostWrittenRuns + next.doc.Footprint() / kBytesPerWrittenRun))
        return ActiveFileSystem().ReplaceWith(target, runs.data(), runs.size(), next.stamp, check);
    const std::string built = next.doc.Serialize();
    return ActiveFileSystem().Replace(target, built, next.stamp, check);
}

// How many times a commit reads the file again when something that does not
// take the commit lock (an editor) replaced it between the read and the
// rename.
constexpr int kMostRereads = 16;

// Commits the scope's writes to `path`: under this process's lock of the
// name and the commit lock between processes of the file it leads to (its
// symbolic link followed once: the file read is the file replaced), the
// newest version is read, the writes go onto it, and it is replaced if it
// is still that version.
uint32_t CommitFile(const std::string& path, ScopeFile& sf) {
    if (sf.failed) return sf.failed;
    VersionCache& cache = VersionCache::Instance();
    const std::shared_ptr<std::mutex> commitLock = cache.CommitLock(path);
    std::lock_guard<std::mutex> serialised(*commitLock);
    FileSystem& fs = ActiveFileSystem();
    const std::string target = fs.WriteTarget(path);
    uint32_t error = 0;
    const std::unique_ptr<platform::FileCommitLock> lock = fs.LockForCommit(target, error);
    if (error) return error;
    for (int read = 0;; ++read) {
        const SnapshotPtr latest = cache.Current(target, error);
        if (!latest) return error;
        const std::shared_ptr<Snapshot> next = NextVersion(sf, *latest);
        if (!next) return 0;
        error = WriteVersion(target, *next, *latest, lock.get());
        if (error == platform::kErrorFileChanged && read < kMostRereads) {
            cache.Forget(target);
            // The copy the log's records may point into, for the replay.
            if (!sf.own) sf.own = std::make_unique<Document>(std::move(next->doc));
            continue;
        }
        if (error) {
            cache.Forget(target);
            if (target != path) cache.Forget(path);
            return error == platform::kErrorFileChanged ? ERROR_SHARING_VIOLATION : error;
        }
        next->exists = true;
        cache.Publish(target, next);
        return 0;
    }
}

bool WriteInScope(ScopeState& scope, const char* section, const char* key, const char* value, const char* file,
                  uint32_t& error) {
    const std::string* path = nullptr;
    ScopeFile* sf = ScopeFileFor(scope, file, path);
    if (!sf) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (!sf->base || sf->failed) {
        error = sf->failed ? sf->failed : sf->baseError;
        return false;
    }
    const bool existed = sf->base->exists;
    if (!existed && !sf->dirty) {
        // The Windows folder always exists on Windows; here it is made on
        // demand. A missing folder is found now rather than at the commit.
        if (!sf->windowsFolder.empty()) ActiveFileSystem().EnsureFolder(sf->windowsFolder);
        error = ActiveFileSystem().CheckFolderOf(*path);
        if (error) return false;
    }
    Document& own = CopyToWrite(*sf);
    const OpKind kind = !key ? OpKind::DeleteSection : !value ? OpKind::DeleteKey : OpKind::Set;
    const std::string_view sectionText = section;
    const std::string_view keyText = key ? key : "";
    const std::string_view valueText = value ? value : "";
    bool changed;
    try {
        changed = ApplyEdit(own, kind, sectionText, keyText, valueText);
        AfterEdit(*sf);
    } catch (...) {
        DropCopy(*sf);
        throw;
    }
    // A delete on a missing file still creates it (empty), as Windows does.
    if (changed || !existed) sf->dirty = true;
    sf->log.AddEdit(kind, sectionText, keyText, valueText);
    if (!sf->written) {
        sf->written = true;
        scope.changed.push_back(*path);
    }
    return true;
}

// Several keys of one section. A section the file does not have yet gets
// its lines in one go; otherwise each key is written as WriteInScope would.
bool WriteKeysInScope(ScopeState& scope, const char* section, const char* const* keys, const char* const* values,
                      size_t count, const char* file, uint32_t& error) {
    if (count == 0) return true;
    const std::string* path = nullptr;
    ScopeFile* sf = ScopeFileFor(scope, file, path);
    if (sf && sf->base && !sf->failed && (sf->base->exists || sf->dirty) && count <= Document::kMaxAppendedKeys) {
        ViewArray<Document::kMaxAppendedKeys> keyTexts;
        ViewArray<Document::kMaxAppendedKeys> valueTexts;
        bool plain = sf->base->doc.Encoding() == TextEncoding::Narrow;
        for (size_t i = 0; i < count && plain; ++i) {
            plain = keys[i] && values[i];
            if (plain) {
                keyTexts.Set(i, keys[i]);
                valueTexts.Set(i, values[i]);
            }
        }
        if (plain) {
            Document& own = CopyToWrite(*sf);
            bool appended;
            try {
                Document::TextSpan span;
                appended = own.AppendNewSection(section, keyTexts.data(), valueTexts.data(), count, &span);
                if (appended) sf->log.AddAppended(span, static_cast<uint32_t>(count), own.NewLineEnd().size());
            } catch (...) {
                DropCopy(*sf);
                throw;
            }
            if (appended) {
                sf->dirty = true;
                if (!sf->written) {
                    sf->written = true;
                    scope.changed.push_back(*path);
                }
                return true;
            }
        }
    }
    for (size_t i = 0; i < count; ++i)
        if (!WriteInScope(scope, section, keys[i], values[i], file, error)) return false;
    return true;
}

// Writes every file the scope changed; 0 or the first Win32 error.
uint32_t CloseScope(ScopeState& scope) noexcept {
    uint32_t first = 0;
    for (const std::string& path : scope.changed) {
        uint32_t error;
        try {
            error = CommitFile(path, scope.files.at(path));
        } catch (...) {
            error = ERROR_NOT_ENOUGH_MEMORY;
        }
        if (error && !first) first = error;
    }
    return first;
}

bool WriteChecked(const char* section, const char* key, const char* value, const char* file, uint32_t& error) {
    if (!section && !key && !value) {
        EngineReleaseCaches();
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (!section) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (file && !*file) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (ScopeState* scope = t_scope) return WriteInScope(*scope, section, key, value, file, error);
    // Outside a scope a write is a scope of its own.
    ScopeState single;
    single.depth = 1;
    if (!WriteInScope(single, section, key, value, file, error)) return false;
    error = CloseScope(single);
    return error == 0;
}
}  // namespace

// The document a read of `file` answers from; `error` is ERROR_FILE_NOT_FOUND
// when the file is missing or cannot be read.
ReadView ViewFor(const char* file, uint32_t& error) {
    ReadView view;
    if (ScopeState* scope = t_scope) {
        const std::string* path = nullptr;
        if (ScopeFile* sf = ScopeFileFor(*scope, file, path)) {
            view.sectionHint = &sf->sectionHint;
            if (sf->own) {
                view.doc = sf->own.get();
                view.exists = sf->base && sf->base->exists;
            } else if (sf->base) {
                view.doc = &sf->base->doc;
                view.exists = sf->base->exists;
            } else if (!MeansMissing(sf->baseError)) {
                view.failure = sf->baseError;
            }
        }
    } else {
        const ResolvedName name = ResolveFileName(file);
        uint32_t openError = 0;
        if (!name.path.empty()) view.hold = VersionCache::Instance().Current(name.path, openError);
        if (view.hold) {
            view.doc = &view.hold->doc;
            view.exists = view.hold->exists;
        } else if (!MeansMissing(openError)) {
            view.failure = openError;
        }
    }
    if (!view.exists) error = ERROR_FILE_NOT_FOUND;
    return view;
}


}  // namespace detail

using namespace detail;

bool WriteString(const char* section, const char* key, const char* value, const char* file,
                 uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    bool ok;
    try {
        ok = WriteChecked(section, key, value, file, error);
    } catch (...) {
        ok = false;
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (win32Error) *win32Error = ok ? 0 : error;
    return ok;
}

bool WriteKeys(const char* section, const char* const* keys, const char* const* values, size_t count,
               const char* file, uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    bool ok;
    try {
        if (!section || (file && !*file) || !keys || !values) {
            ok = true;
            for (size_t i = 0; i < count && ok; ++i)
                ok = WriteChecked(section, keys ? keys[i] : nullptr, values ? values[i] : nullptr, file, error);
        } else if (ScopeState* scope = t_scope) {
            ok = WriteKeysInScope(*scope, section, keys, values, count, file, error);
        } else {
            ScopeState single;
            single.depth = 1;
            ok = WriteKeysInScope(single, section, keys, values, count, file, error);
            if (ok) {
                error = CloseScope(single);
                ok = error == 0;
            }
        }
    } catch (...) {
        ok = false;
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (win32Error) *win32Error = ok ? 0 : error;
    return ok;
}

void ScopeEnter() noexcept {
    // Without memory for the scope, writes go through at once, which is
    // slower but still right.
    if (!t_scope) t_scope = new (std::nothrow) ScopeState;
    if (t_scope) ++t_scope->depth;
}

uint32_t ScopeLeave() noexcept {
    ScopeState* scope = t_scope;
    if (!scope) return 0;
    if (--scope->depth > 0) return 0;
    t_scope = nullptr;
    const uint32_t error = CloseScope(*scope);
    delete scope;
    return error;
}

void EngineReleaseCaches() noexcept {
    try {
        detail::VersionCache::Instance().DropAll();
    } catch (...) {
        // Only its lock can fail; the copies then stay until the next flush.
    }
    detail::ReleaseKeptBlocks();
}

}  // namespace profile
