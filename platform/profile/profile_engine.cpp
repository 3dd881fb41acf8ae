#include "platform/profile/profile_engine.h"

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_replace.h"
#include "platform/profile/profile_document.h"
#include "platform/profile/profile_file_system.h"
#include "platform/profile/profile_output.h"
#include "platform/profile/profile_text.h"
#include "platform/windows_api.h"

namespace profile {

namespace {

using namespace detail;

// Copies of files up to this size stay cached between uses; larger ones
// are let go when the last scope using them ends.
constexpr size_t kKeptFootprint = 1u << 20;
// How many small copies stay cached.
constexpr size_t kKeptFiles = 8;
// A file is written in pieces of its document's buffer when there are at
// most this many, plus one per this many bytes; otherwise joined first.
constexpr size_t kMostWrittenRuns = 64;
constexpr size_t kBytesPerWrittenRun = 4096;

// One committed version of a file; never changed once published.
struct Snapshot {
    Document doc;
    FileStamp stamp;
    bool exists = false;
    uint64_t generation = 0;  // tells versions apart without comparing them
};
using SnapshotPtr = std::shared_ptr<const Snapshot>;

std::atomic<uint64_t> g_generation{0};

std::shared_ptr<Snapshot> NewSnapshot() {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->generation = ++g_generation;
    return snapshot;
}

struct ResolvedName {
    std::string path;           // empty for the empty file name
    std::string windowsFolder;  // set when the name lives there
};

ResolvedName Resolve(const char* file) {
    const std::string_view name = file ? file : "win.ini";
    ResolvedName resolved;
    if (name.empty()) return resolved;
    if (IsBareFileName(name)) {
        resolved.windowsFolder = WindowsFolder();
        resolved.path = JoinPath(resolved.windowsFolder, name);
    } else {
        resolved.path = std::string(name);
    }
    return resolved;
}

// The writes of a scope to one file, kept so that they can be applied again
// to a newer version of the file when it is committed.
// SetKeys: one Set per pair, in order, of one section.
// SetKeysAt: the same, for a section the scope's copy took in one go; the
// record says where its lines are in that copy's buffer instead of holding
// them a second time (a large save would otherwise keep its text twice).
enum class OpKind : char { Set, DeleteKey, DeleteSection, SetKeys, SetKeysAt };

// The bytes of a log: grown without filling the room first, and by
// realloc, which can move a large block without copying it.
class OpLog {
public:
    OpLog() = default;
    OpLog(const OpLog&) = delete;
    OpLog& operator=(const OpLog&) = delete;
    ~OpLog() { std::free(data_); }

    // Room for n more bytes at the end, to be written at once.
    char* Extend(size_t n) {
        if (n > capacity_ - size_) {
            size_t grown = capacity_ ? capacity_ * 2 : 256;
            while (grown - size_ < n) grown *= 2;
            void* moved = std::realloc(data_, grown);
            if (!moved) throw std::bad_alloc();
            data_ = static_cast<char*>(moved);
            capacity_ = grown;
        }
        char* at = data_ + size_;
        size_ += n;
        return at;
    }
    // Room for a size of `total` bytes, so that extending up to it cannot fail.
    void Reserve(size_t total) {
        if (total > capacity_) {
            const size_t size = size_;
            Extend(total - size);
            size_ = size;
        }
    }
    void Truncate(size_t size) noexcept { size_ = size < size_ ? size : size_; }
    void clear() noexcept { size_ = 0; }
    size_t size() const noexcept { return size_; }
    std::string_view view() const noexcept { return std::string_view(data_, size_); }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

char* PutPiece(char* p, std::string_view piece) noexcept {
    const auto n = static_cast<uint32_t>(piece.size());
    std::memcpy(p, &n, sizeof n);
    p += sizeof n;
    if (n) std::memcpy(p, piece.data(), n);
    return p + n;
}

// One write as the log holds it: its kind, then section, key and value,
// each as a 32-bit length and its bytes.
void AppendOp(OpLog& log, OpKind kind, std::string_view section, std::string_view key, std::string_view value) {
    char* p = log.Extend(1 + 3 * sizeof(uint32_t) + section.size() + key.size() + value.size());
    *p++ = static_cast<char>(kind);
    p = PutPiece(p, section);
    p = PutPiece(p, key);
    PutPiece(p, value);
}

// Several keys of one section: SetKeys, the section, the number of pairs as
// a 32-bit count, then each key and value as pieces.
void AppendKeysOp(OpLog& log, std::string_view section, const std::string_view* keys,
                  const std::string_view* values, size_t count) {
    size_t bytes = 1 + 2 * sizeof(uint32_t) + section.size();
    for (size_t i = 0; i < count; ++i) bytes += 2 * sizeof(uint32_t) + keys[i].size() + values[i].size();
    char* p = log.Extend(bytes);
    *p++ = static_cast<char>(OpKind::SetKeys);
    p = PutPiece(p, section);
    const auto n = static_cast<uint32_t>(count);
    std::memcpy(p, &n, sizeof n);
    p += sizeof n;
    for (size_t i = 0; i < count; ++i) {
        p = PutPiece(p, keys[i]);
        p = PutPiece(p, values[i]);
    }
}

// A SetKeysAt record: the span of the lines in the copy's buffer, the
// number of pairs, and the size of the line end that ends each line.
void AppendKeysAtOp(OpLog& log, Document::TextSpan span, uint32_t count, size_t lineEnd) {
    char* p = log.Extend(1 + 3 * sizeof(uint32_t) + 1);
    *p++ = static_cast<char>(OpKind::SetKeysAt);
    std::memcpy(p, &span.begin, sizeof span.begin);
    p += sizeof span.begin;
    std::memcpy(p, &span.bytes, sizeof span.bytes);
    p += sizeof span.bytes;
    std::memcpy(p, &count, sizeof count);
    p += sizeof count;
    *p = static_cast<char>(lineEnd);
}

std::string_view TakePiece(std::string_view& log) {
    uint32_t n;
    std::memcpy(&n, log.data(), sizeof n);
    const std::string_view piece = log.substr(sizeof n, n);
    log.remove_prefix(sizeof n + n);
    return piece;
}

uint32_t TakeCount(std::string_view& log) {
    uint32_t n;
    std::memcpy(&n, log.data(), sizeof n);
    log.remove_prefix(sizeof n);
    return n;
}

// The section and pairs of a SetKeysAt record (its kind taken), read back
// from the lines AppendNewSection wrote into `text`: "[section]", then
// "key=value" per pair, each ending in a line end of the recorded size. The
// lines hold no line break and no name a '=', so the first '=' splits a
// pair, and the shown names and values write what the ones given wrote.
struct AppendedSection {
    std::string_view section;
    uint32_t count = 0;
    ViewArray<Document::kMaxAppendedKeys> keys;
    ViewArray<Document::kMaxAppendedKeys> values;
};

void TakeAppended(std::string_view& log, std::string_view text, AppendedSection& out) {
    Document::TextSpan span;
    span.begin = TakeCount(log);
    span.bytes = TakeCount(log);
    out.count = TakeCount(log);
    const auto lineEnd = static_cast<size_t>(log.front());
    log.remove_prefix(1);
    std::string_view lines = text.substr(span.begin, span.bytes);
    const auto takeLine = [&] {
        const size_t length = lines.find_first_of("\r\n");
        const std::string_view line = lines.substr(0, length);
        lines.remove_prefix(line.size() + lineEnd);
        return line;
    };
    const std::string_view header = takeLine();
    out.section = header.substr(1, header.size() - 2);
    for (uint32_t i = 0; i < out.count; ++i) {
        const std::string_view line = takeLine();
        const size_t split = line.find('=');
        out.keys.Set(i, line.substr(0, split));
        out.values.Set(i, line.substr(split + 1));
    }
}

// Narrow text as the document holds it: the bytes themselves, or UTF-8 for
// a UTF-16 file.
class DocText {
public:
    DocText(const Document& doc, std::string_view text) {
        if (doc.Encoding() == TextEncoding::Narrow) {
            view_ = text;
        } else {
            storage_ = doc.FromNarrow(text);
            view_ = storage_;
        }
    }
    std::string_view view() const noexcept { return view_; }

private:
    std::string storage_;
    std::string_view view_;
};

bool ApplyEdit(Document& doc, OpKind kind, std::string_view section, std::string_view key, std::string_view value) {
    const DocText sectionText(doc, section);
    switch (kind) {
        case OpKind::DeleteSection: return doc.DeleteSection(sectionText.view());
        case OpKind::DeleteKey: return doc.DeleteKey(sectionText.view(), DocText(doc, key).view());
        case OpKind::Set:
        case OpKind::SetKeys:
        case OpKind::SetKeysAt: break;
    }
    return doc.SetValue(sectionText.view(), DocText(doc, key).view(), DocText(doc, value).view());
}

// One Set after the other, or the section in one go when it is new to the
// document.
bool ReplayAppended(Document& doc, AppendedSection& a) {
    if (doc.Encoding() == TextEncoding::Narrow &&
        doc.AppendNewSection(a.section, a.keys.data(), a.values.data(), a.count))
        return true;
    bool changed = false;
    for (uint32_t i = 0; i < a.count; ++i) changed |= ApplyEdit(doc, OpKind::Set, a.section, a.keys[i], a.values[i]);
    return changed;
}

// A SetKeys record (its kind taken): the section in one go when it is new
// to the document, else one Set after the other.
bool ReplayKeys(Document& doc, std::string_view& log) {
    const std::string_view section = TakePiece(log);
    const uint32_t count = TakeCount(log);
    if (count <= Document::kMaxAppendedKeys) {
        AppendedSection keys;
        keys.section = section;
        keys.count = count;
        for (uint32_t i = 0; i < count; ++i) {
            keys.keys.Set(i, TakePiece(log));
            keys.values.Set(i, TakePiece(log));
        }
        return ReplayAppended(doc, keys);
    }
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string_view key = TakePiece(log);
        const std::string_view value = TakePiece(log);
        changed |= ApplyEdit(doc, OpKind::Set, section, key, value);
    }
    return changed;
}

// Applies a log again; returns whether the document changed. `source` is
// the copy the log's SetKeysAt records point into.
bool Replay(Document& doc, std::string_view log, const Document* source) {
    bool changed = false;
    while (!log.empty()) {
        const auto kind = static_cast<OpKind>(log.front());
        log.remove_prefix(1);
        if (kind == OpKind::SetKeys) {
            changed |= ReplayKeys(doc, log);
            continue;
        }
        if (kind == OpKind::SetKeysAt) {
            assert(source);
            AppendedSection appended;
            TakeAppended(log, source->Text(), appended);
            changed |= ReplayAppended(doc, appended);
            continue;
        }
        const std::string_view section = TakePiece(log);
        const std::string_view key = TakePiece(log);
        const std::string_view value = TakePiece(log);
        changed |= ApplyEdit(doc, kind, section, key, value);
    }
    return changed;
}

constexpr size_t kNoRecord = SIZE_MAX;

struct ScopeFile {
    SnapshotPtr base;                 // the version the scope read; null when unusable
    uint32_t baseError = 0;           // why it is null
    std::unique_ptr<Document> own;    // base with the scope's writes
    // Every write of the scope, also those that changed nothing in `own`:
    // on a newer version they may. The SetKeysAt records, from `firstAt`
    // on, point into own's buffer; an edit that replaces that buffer turns
    // them into SetKeys (PinLog) before the old one goes.
    OpLog log;
    size_t firstAt = kNoRecord;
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

// The size of the record at the front of `log`, and for a SetKeysAt
// record the most its SetKeys form can take.
size_t RecordSize(std::string_view log, size_t& pinned) {
    const auto kind = static_cast<OpKind>(log.front());
    std::string_view rest = log.substr(1);
    if (kind == OpKind::SetKeysAt) {
        TakeCount(rest);  // where the lines begin
        const size_t bytes = TakeCount(rest);
        const size_t count = TakeCount(rest);
        rest.remove_prefix(1);  // the line end's size
        pinned = 1 + 2 * sizeof(uint32_t) + bytes + 2 * sizeof(uint32_t) * count;
        return log.size() - rest.size();
    }
    size_t pieces = 3;
    if (kind == OpKind::SetKeys) {
        TakePiece(rest);
        pieces = 2 * size_t{TakeCount(rest)};
    }
    for (size_t i = 0; i < pieces; ++i) TakePiece(rest);
    pinned = log.size() - rest.size();
    return pinned;
}

// The log's SetKeysAt records become SetKeys records holding their text,
// taken from `text`, the buffer they point into. The room is taken first: a
// failure leaves the log as it was.
void PinLog(ScopeFile& sf, std::string_view text) {
    if (sf.firstAt == kNoRecord) return;
    const std::string records(sf.log.view().substr(sf.firstAt));
    size_t bytes = sf.firstAt;
    for (std::string_view rest = records; !rest.empty();) {
        size_t pinned;
        rest.remove_prefix(RecordSize(rest, pinned));
        bytes += pinned;
    }
    sf.log.Reserve(bytes);
    sf.log.Truncate(sf.firstAt);
    sf.firstAt = kNoRecord;
    for (std::string_view rest = records; !rest.empty();) {
        if (static_cast<OpKind>(rest.front()) != OpKind::SetKeysAt) {
            size_t pinned;
            const size_t size = RecordSize(rest, pinned);
            std::memcpy(sf.log.Extend(size), rest.data(), size);
            rest.remove_prefix(size);
            continue;
        }
        rest.remove_prefix(1);
        AppendedSection appended;
        TakeAppended(rest, text, appended);
        AppendKeysOp(sf.log, appended.section, appended.keys.data(), appended.values.data(), appended.count);
    }
}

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
    PinLog(sf, sf.own->ReplacedText());
    sf.own->DropReplacedText();
}

// After an edit cut short the copy is unknown and goes. When the scope had
// written to it before, those writes go with it: the file fails, rather than
// take the scope's later writes without them.
void DropCopy(ScopeFile& sf) noexcept {
    if (sf.dirty || !sf.log.view().empty()) sf.failed = ERROR_NOT_ENOUGH_MEMORY;
    sf.own.reset();
    sf.log.clear();
    sf.firstAt = kNoRecord;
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

class Engine {
public:
    // Never destroyed, so that calls made while the process shuts down work.
    static Engine& Instance() {
        static Engine* const engine = new Engine;
        return *engine;
    }

    // The committed version of `path`, read again when the file changed.
    // Null (error set) when the name cannot be read as a file; a missing
    // file gives an empty version with `exists` false.
    SnapshotPtr Current(const std::string& path, uint32_t& error) {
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

    // Makes `snapshot` the known version of `path`.
    void Publish(const std::string& path, const SnapshotPtr& snapshot) {
        std::lock_guard<std::mutex> lock(mutex_);
        FileEntry& entry = files_[path];
        entry.lastUse = ++clock_;
        if (snapshot->doc.Footprint() <= kKeptFootprint) {
            entry.kept = snapshot;
            entry.live.reset();
        } else {
            entry.kept.reset();
            entry.live = snapshot;
        }
        EvictOthers(path);
    }

    void Forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = files_.find(path);
        if (it != files_.end()) {
            it->second.kept.reset();
            it->second.live.reset();
        }
    }

    void DropAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [path, entry] : files_) {
            entry.kept.reset();
            entry.live.reset();
        }
    }

    // The lock that serialises commits to `path`.
    std::shared_ptr<std::mutex> CommitLock(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        FileEntry& entry = files_[path];
        if (!entry.commit) entry.commit = std::make_shared<std::mutex>();
        return entry.commit;
    }

private:
    struct FileEntry {
        SnapshotPtr kept;
        std::weak_ptr<const Snapshot> live;
        std::shared_ptr<std::mutex> commit;
        uint64_t lastUse = 0;
    };

    void EvictOthers(const std::string& keep) {
        size_t kept = 0;
        for (const auto& [path, entry] : files_) kept += entry.kept ? 1 : 0;
        while (kept > kKeptFiles) {
            FileEntry* oldest = nullptr;
            for (auto& [path, entry] : files_)
                if (entry.kept && path != keep && (!oldest || entry.lastUse < oldest->lastUse)) oldest = &entry;
            if (!oldest) return;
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

    std::mutex mutex_;  // guards files_ and clock_; no I/O is done under it
    std::unordered_map<std::string, FileEntry> files_;
    uint64_t clock_ = 0;
};

// What a read answers from: a committed version, or a scope's own copy.
struct ReadView {
    SnapshotPtr hold;
    const Document* doc = nullptr;
    bool exists = false;
    uint32_t* sectionHint = nullptr;  // in a scope: see ScopeFile
};

// The scope's entry for `file`, checked against the disk on first use.
ScopeFile* ScopeFileFor(ScopeState& scope, const char* file, const std::string*& path) {
    if (scope.lastFile && (file ? !scope.lastNull && scope.lastName == file : scope.lastNull)) {
        path = scope.lastPath;
        return scope.lastFile;
    }
    ResolvedName name = Resolve(file);
    if (name.path.empty()) return nullptr;
    auto [it, inserted] = scope.files.try_emplace(name.path);
    if (inserted) {
        it->second.base = Engine::Instance().Current(name.path, it->second.baseError);
        it->second.windowsFolder = std::move(name.windowsFolder);
    }
    scope.lastNull = !file;
    scope.lastName = file ? file : "";
    scope.lastFile = &it->second;
    scope.lastPath = &it->first;
    path = &it->first;
    return &it->second;
}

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
            }
        }
    } else {
        const ResolvedName name = Resolve(file);
        uint32_t openError = 0;
        if (!name.path.empty()) view.hold = Engine::Instance().Current(name.path, openError);
        if (view.hold) {
            view.doc = &view.hold->doc;
            view.exists = view.hold->exists;
        }
    }
    if (!view.exists) error = ERROR_FILE_NOT_FOUND;
    return view;
}

const Document& EmptyDocument() {
    static const Document* const empty = new Document;
    return *empty;
}

std::vector<std::string> NarrowNames(const Document& doc, const std::vector<std::string_view>& names) {
    std::vector<std::string> narrow;
    narrow.reserve(names.size());
    for (const std::string_view name : names) narrow.push_back(doc.ToNarrow(name));
    return narrow;
}

// The names a null section or null key asks for; empty when there are none.
std::vector<std::string> ListedNames(const Document& doc, const char* section) {
    if (!section) return NarrowNames(doc, doc.SectionNames());
    return NarrowNames(doc, doc.KeyNames(DocText(doc, section).view()));
}

// The value of a key, quotes removed, in the document's text; false when the
// key is missing or has no '='.
bool FindValue(const Document& doc, const char* section, const char* key, std::string_view& value) {
    const KeyMatch match = doc.FindKey(DocText(doc, section).view(), DocText(doc, key).view());
    if (!match.hasValue) return false;
    value = StripOuterQuotes(match.value);
    return true;
}

uint32_t GetStringFrom(const Document& doc, const char* section, const char* key, std::string_view fallback, char* buf,
                       uint32_t size) {
    if (!section) return CopyList(ListedNames(doc, nullptr), buf, size);
    if (!key) {
        // A list that would start with NUL (no keys, or a first key without
        // a name) gives the default instead.
        const std::vector<std::string> names = ListedNames(doc, section);
        return names.empty() || names.front().empty() ? CopyText(fallback, buf, size) : CopyList(names, buf, size);
    }
    std::string_view value;
    if (!FindValue(doc, section, key, value)) return CopyText(fallback, buf, size);
    if (doc.Encoding() == TextEncoding::Narrow) return CopyText(value, buf, size);
    return CopyText(doc.ToNarrow(value), buf, size);
}

uint32_t GetIntFrom(const Document& doc, const char* section, const char* key, int32_t def) {
    if (!section || !key) {
        const std::vector<std::string> names = ListedNames(doc, section);
        return names.empty() || names.front().empty() ? static_cast<uint32_t>(def) : ParseProfileInt(names.front());
    }
    std::string_view value;
    if (!FindValue(doc, section, key, value) || value.empty()) return static_cast<uint32_t>(def);
    return ParseProfileInt(value);
}

// Runs `read` on the document a read of `file` answers from (an empty one
// when the file is missing or unreadable).
template <typename Read>
auto WithDocument(const char* file, uint32_t& error, Read read) {
    const ReadView view = ViewFor(file, error);
    return read(view.doc ? *view.doc : EmptyDocument());
}

uint32_t CommitFile(const std::string& path, ScopeFile& sf) {
    if (sf.failed) return sf.failed;
    Engine& engine = Engine::Instance();
    const std::shared_ptr<std::mutex> commitLock = engine.CommitLock(path);
    std::lock_guard<std::mutex> serialised(*commitLock);
    uint32_t error = 0;
    const SnapshotPtr latest = engine.Current(path, error);
    if (!latest) return error;
    auto next = NewSnapshot();
    if (sf.own && sf.base && latest->generation == sf.base->generation) {
        if (!sf.dirty) return 0;
        next->doc = std::move(*sf.own);
        next->doc.KeepReplacedText(false);
        sf.own.reset();
    } else {
        // The file changed since the scope read it: its writes go onto the
        // version now committed, as they would have one by one.
        next->doc = latest->doc;
        if (!Replay(next->doc, sf.log.view(), sf.own.get()) && latest->exists) return 0;
    }
    // Written from the document's own buffer, a few runs of it, rather than
    // copied into one string first; a file of many small edits is joined.
    std::vector<std::string_view> runs;
    std::string built;
    if (next->doc.SerializedRuns(runs, kMostWrittenRuns + next->doc.Footprint() / kBytesPerWrittenRun)) {
        error = ActiveFileSystem().ReplaceWith(path, runs.data(), runs.size(), next->stamp);
    } else {
        built = next->doc.Serialize();
        error = ActiveFileSystem().Replace(path, built, next->stamp);
    }
    if (error) {
        engine.Forget(path);
        return error;
    }
    next->exists = true;
    engine.Publish(path, next);
    return 0;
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
    AppendOp(sf->log, kind, sectionText, keyText, valueText);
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
                if (appended) {
                    const size_t at = sf->log.size();
                    AppendKeysAtOp(sf->log, span, static_cast<uint32_t>(count), own.NewLineEnd().size());
                    if (sf->firstAt == kNoRecord) sf->firstAt = at;
                }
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
        Engine::Instance().DropAll();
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

// Several keys of one section, with one lookup of the file and of the
// section. Requests are matched by their blank-trimmed names; the first
// line of a name answers, even one without '=' (which then gives nothing).
// `keyOf(i)` is request i's name (null for none); `store(i, text)` gives it
// its value and may throw; `clearAll()` empties every value and throws
// nothing. Values not stored stay empty.
template <class KeyOf, class Store, class ClearAll>
uint32_t ReadKeysOf(const char* section, size_t count, const char* file, KeyOf keyOf, Store store,
                    ClearAll clearAll) noexcept {
    clearAll();
    if (!section || count == 0) return 0;
    try {
        uint32_t error = 0;
        const ReadView view = ViewFor(file, error);
        if (!view.doc) return 0;
        const Document& doc = *view.doc;
        const bool narrow = doc.Encoding() == TextEncoding::Narrow;
        uint32_t noHint = 0;
        uint32_t& hint = view.sectionHint ? *view.sectionHint : noHint;
        const uint32_t s = doc.FindSection(narrow ? std::string_view(section) : DocText(doc, section).view(), hint);
        if (s == kNone) return 0;
        // The names asked for, in the document's text; a few on the stack.
        // first[i]: the first request of the same name as request i.
        constexpr size_t kInline = 32;
        ViewArray<kInline> inlineNames;
        bool inlineSeen[kInline];
        uint32_t inlineFirst[kInline];
        std::vector<std::string_view> moreNames;
        std::unique_ptr<bool[]> moreSeen;
        std::unique_ptr<uint32_t[]> moreFirst;
        std::vector<std::string> converted;  // UTF-16 documents only
        std::string_view* names = inlineNames.data();
        bool* seen = inlineSeen;
        uint32_t* first = inlineFirst;
        if (count > kInline) {
            moreNames.resize(count);
            moreSeen.reset(new bool[count]);
            moreFirst.reset(new uint32_t[count]);
            names = moreNames.data();
            seen = moreSeen.get();
            first = moreFirst.get();
        }
        if (!narrow) converted.reserve(count);
        size_t left = 0;
        bool repeats = false;   // some name is asked for twice
        uint64_t lengths = 0;   // a bit per name length (mod 64): repeats need equal lengths
        for (size_t i = 0; i < count; ++i) {
            const char* key = keyOf(i);
            seen[i] = !key;
            first[i] = static_cast<uint32_t>(i);
            if (!key) {
                new (&names[i]) std::string_view();
                continue;
            }
            ++left;
            if (narrow) {
                new (&names[i]) std::string_view(TrimBlanks(key));
            } else {
                converted.push_back(doc.FromNarrow(key));
                new (&names[i]) std::string_view(TrimBlanks(converted.back()));
            }
            const uint64_t bit = uint64_t{1} << (names[i].size() & 63);
            if (lengths & bit) {
                for (size_t j = 0; j < i; ++j)
                    if (keyOf(j) && EqualsFolded(names[j], names[i])) {
                        first[i] = first[j];
                        repeats = true;
                        break;
                    }
            }
            lengths |= bit;
        }
        if (left == 0) return 0;
        const auto answer = [&](size_t i, const LineRecord& line) __attribute__((always_inline)) {
            seen[i] = true;
            --left;
            if (line.kind != LineKind::Key) return;
            const std::string_view text = StripOuterQuotes(doc.KeyValueText(line));
            if (narrow)
                store(i, text);
            else
                store(i, std::string_view(doc.ToNarrow(text)));
        };
        // Callers usually ask in the file's order: each line is first tried
        // against the request after the one the line before answered.
        size_t next = 0;
        doc.ForEachKey(s, [&](std::string_view name, const LineRecord& line) {
            size_t i = next;
            if (i >= count || seen[i] || !EqualsFolded(name, names[i])) {
                for (i = 0; i < count; ++i)
                    if (!seen[i] && EqualsFolded(name, names[i])) break;
                if (i == count) return true;
            }
            next = i + 1;
            // The first line of a name answers every request of that name.
            answer(i, line);
            if (repeats)
                for (size_t j = 0; j < count; ++j)
                    if (!seen[j] && first[j] == first[i]) answer(j, line);
            return left > 0;
        });
        return 0;
    } catch (...) {
        clearAll();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace

uint32_t GetString(const char* section, const char* key, const char* def, char* buf, uint32_t size, const char* file,
                   uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    uint32_t result = 0;
    if (size > 0 && buf) {
        const std::string_view fallback = PrepareDefault(def, section && key);
        try {
            result = WithDocument(file, error, [&](const Document& doc) {
                return GetStringFrom(doc, section, key, fallback, buf, size);
            });
        } catch (...) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            result = CopyText(fallback, buf, size);
        }
    }
    if (win32Error) *win32Error = error;
    return result;
}

uint32_t GetInt(const char* section, const char* key, int32_t def, const char* file, uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    uint32_t result;
    try {
        result = WithDocument(file, error, [&](const Document& doc) { return GetIntFrom(doc, section, key, def); });
    } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        result = static_cast<uint32_t>(def);
    }
    if (win32Error) *win32Error = error;
    return result;
}

bool ReadValue(const char* section, const char* key, const char* file, std::string& value,
               uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    bool found = false;
    try {
        value.clear();
        if (section && key) {
            WithDocument(file, error, [&](const Document& doc) {
                std::string_view raw;
                found = FindValue(doc, section, key, raw);
                if (!found) return 0;
                if (doc.Encoding() == TextEncoding::Narrow)
                    value.assign(raw.data(), raw.size());
                else
                    value = doc.ToNarrow(raw);
                return 0;
            });
        }
    } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        found = false;
    }
    if (win32Error) *win32Error = error;
    return found;
}

uint32_t ReadProfileKeys(const char* section, ProfileKey* keys, size_t count, const char* file) noexcept {
    return ReadKeysOf(
        section, count, file, [&](size_t i) { return keys[i].key; },
        [&](size_t i, std::string_view text) { keys[i].value.assign(text.data(), text.size()); },
        [&]() noexcept {
            for (size_t i = 0; i < count; ++i) keys[i].value.clear();
        });
}

uint32_t ReadProfileKeyTexts(const char* section, const char* const* keys, size_t count, const char* file,
                             ProfileTexts& texts) noexcept {
    // A Reset that fails leaves no values, which Set then refuses.
    bool roomy = true;
    const uint32_t error = ReadKeysOf(
        section, count, file, [&](size_t i) { return keys[i]; },
        [&](size_t i, std::string_view text) {
            if (!texts.Set(i, text.data(), text.size())) throw std::bad_alloc();
        },
        [&]() noexcept { roomy = texts.Reset(count) && roomy; });
    return roomy ? error : ERROR_NOT_ENOUGH_MEMORY;
}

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

bool InScope() noexcept { return t_scope != nullptr; }

void DropCachedFiles() noexcept { Engine::Instance().DropAll(); }

}  // namespace profile

namespace platform {

uint32_t ReplaceFileAtomically(const std::string& path, std::string_view bytes, FileStamp* stamp) noexcept {
    try {
        FileStamp written;
        const uint32_t error = profile::detail::SystemFileSystem().Replace(path, bytes, written);
        if (stamp) *stamp = error ? FileStamp() : written;
        return error;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace platform
