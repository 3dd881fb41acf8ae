#include "platform/profile/profile_engine.h"

#include "platform/file_replace.h"

#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/profile/profile_document.h"
#include "platform/profile/profile_file_system.h"
#include "platform/profile/profile_output.h"
#include "platform/profile/profile_text.h"
#include "platform/windows_api.h"

namespace profile {

namespace {

using namespace detail;

// Parsed copies kept for files not in use by a scope; a few, as callers
// work on one or two files at a time.
constexpr size_t kCachedFiles = 8;

struct CachedFile {
    Document doc;
    FileStamp stamp;
    bool exists = false;  // the file was on disk when last checked
    bool dirty = false;   // holds writes of a scope not yet in the file
    uint64_t lastUse = 0;
};

struct ScopeState {
    unsigned depth = 0;
    std::unordered_set<std::string> checked;  // files checked against the disk in this scope
    std::vector<std::string> changed;         // files written in this scope, first write first
    std::unordered_set<std::string> changedSet;
};

// The open scope of the thread, or null. A plain pointer: thread-local
// objects with destructors are not safe with every compiler's thread-local
// storage (MinGW's frees the storage before it runs them). The state lives
// from the outermost ScopeEnter to its ScopeLeave.
thread_local ScopeState* t_scope = nullptr;

bool InScope() noexcept { return t_scope != nullptr; }

class Engine {
public:
    // Never destroyed, so that calls made while the process shuts down work.
    static Engine& Instance() {
        static Engine* const engine = new Engine;
        return *engine;
    }

    std::mutex mutex;

    // The parsed copy of `path`, checked against the disk unless it holds
    // pending writes or was checked earlier in the calling thread's scope.
    // Null when the path cannot be read (error set); a missing file gives an
    // empty copy with `exists` false.
    CachedFile* Open(const std::string& path, uint32_t& error) {
        error = 0;
        auto it = files_.find(path);
        if (it != files_.end()) {
            CachedFile& file = it->second;
            if (file.dirty || (InScope() && t_scope->checked.count(path))) {
                file.lastUse = ++clock_;
                return &file;
            }
        }
        const FileStatus status = StatFile(path);
        if (status.state == FileState::Unusable) {
            if (it != files_.end()) files_.erase(it);
            error = status.error;
            return nullptr;
        }
        if (it == files_.end()) it = files_.try_emplace(path).first;
        CachedFile& file = it->second;
        if (status.state == FileState::Missing) {
            if (file.exists) Forget(file);
        } else if (!file.exists || file.stamp != status.stamp) {
            std::string bytes;
            FileStamp stamp;
            const uint32_t readError = ReadWholeFile(path, bytes, stamp);
            if (readError == ERROR_FILE_NOT_FOUND) {
                Forget(file);
            } else if (readError) {
                files_.erase(it);
                error = readError;
                return nullptr;
            } else {
                file.doc = Document::Parse(bytes);
                file.exists = true;
                file.stamp = stamp;
            }
        }
        if (InScope()) t_scope->checked.insert(path);
        file.lastUse = ++clock_;
        EvictOthers(path);
        return &file;
    }

    // Writes the copy to its file. A failure drops the copy (the file keeps
    // its old content, and the next use reads that).
    uint32_t Save(const std::string& path, CachedFile& file) {
        FileStamp stamp;
        const uint32_t error = ReplaceFileContents(path, file.doc.Serialize(), stamp);
        if (error) {
            files_.erase(path);
            return error;
        }
        file.stamp = stamp;
        file.exists = true;
        file.dirty = false;
        return 0;
    }

    CachedFile* Find(const std::string& path) {
        const auto it = files_.find(path);
        return it == files_.end() ? nullptr : &it->second;
    }

    void Drop(const std::string& path) { files_.erase(path); }

    // Four null arguments to a write: forget every copy without pending writes.
    void DropClean() {
        for (auto it = files_.begin(); it != files_.end();) it = it->second.dirty ? std::next(it) : files_.erase(it);
    }

private:
    static void Forget(CachedFile& file) {
        file.doc = Document();
        file.exists = false;
        file.stamp = FileStamp{};
    }

    void EvictOthers(const std::string& keep) {
        while (files_.size() > kCachedFiles) {
            auto oldest = files_.end();
            for (auto it = files_.begin(); it != files_.end(); ++it)
                if (!it->second.dirty && it->first != keep &&
                    (oldest == files_.end() || it->second.lastUse < oldest->second.lastUse))
                    oldest = it;
            if (oldest == files_.end()) return;
            files_.erase(oldest);
        }
    }

    std::unordered_map<std::string, CachedFile> files_;
    uint64_t clock_ = 0;
};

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

// Narrow text as the document holds it: the bytes themselves, or UTF-8 for
// a UTF-16 file.
class DocText {
public:
    DocText(const Document& doc, const char* text) {
        if (!text) return;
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

std::vector<std::string> NarrowNames(const Document& doc, const std::vector<std::string_view>& names) {
    std::vector<std::string> narrow;
    narrow.reserve(names.size());
    for (const std::string_view name : names) narrow.push_back(doc.ToNarrow(name));
    return narrow;
}

// The names a null section or null key asks for; empty when there are none.
std::vector<std::string> ListedNames(Document& doc, const char* section) {
    if (!section) return NarrowNames(doc, doc.SectionNames());
    return NarrowNames(doc, doc.KeyNames(DocText(doc, section).view()));
}

// The value of a key, quotes removed, in the document's text; false when the
// key is missing or has no '='.
bool FindValue(Document& doc, const char* section, const char* key, std::string_view& value) {
    const Line* line = doc.FindKey(DocText(doc, section).view(), DocText(doc, key).view());
    if (!line || line->kind != LineKind::Key) return false;
    value = StripOuterQuotes(line->Value());
    return true;
}

uint32_t GetStringLocked(Document& doc, const char* section, const char* key, std::string_view fallback, char* buf,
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

uint32_t GetIntLocked(Document& doc, const char* section, const char* key, int32_t def) {
    if (!section || !key) {
        const std::vector<std::string> names = ListedNames(doc, section);
        return names.empty() || names.front().empty() ? static_cast<uint32_t>(def) : ParseProfileInt(names.front());
    }
    std::string_view value;
    if (!FindValue(doc, section, key, value) || value.empty()) return static_cast<uint32_t>(def);
    return ParseProfileInt(value);
}

// Runs `read` on the file's parsed copy (an empty one when the file is
// missing or unreadable).
template <typename Read>
auto WithDocument(const char* file, uint32_t& error, Read read) {
    const ResolvedName name = Resolve(file);
    Engine& engine = Engine::Instance();
    std::lock_guard<std::mutex> lock(engine.mutex);
    uint32_t openError = 0;
    CachedFile* cached = name.path.empty() ? nullptr : engine.Open(name.path, openError);
    if (!cached || !cached->exists) error = ERROR_FILE_NOT_FOUND;
    if (cached) return read(cached->doc);
    Document empty;
    return read(empty);
}

bool WriteLocked(const char* section, const char* key, const char* value, const char* file, uint32_t& error) {
    if (!section && !key && !value) {
        Engine& engine = Engine::Instance();
        std::lock_guard<std::mutex> lock(engine.mutex);
        engine.DropClean();
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (!section) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    const ResolvedName name = Resolve(file);
    if (name.path.empty()) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    Engine& engine = Engine::Instance();
    std::lock_guard<std::mutex> lock(engine.mutex);
    CachedFile* cached = engine.Open(name.path, error);
    if (!cached) return false;
    // The Windows folder always exists on Windows; here it is made on demand.
    if (!cached->exists && !cached->dirty && !name.windowsFolder.empty()) EnsureWindowsFolder(name.windowsFolder);
    const bool inScope = InScope();
    if (inScope && !cached->exists && !cached->dirty) {
        // Found now rather than when the scope closes.
        error = CheckFolderOf(name.path);
        if (error) return false;
    }

    bool changed;
    try {
        Document& doc = cached->doc;
        const DocText sectionText(doc, section);
        if (!key) {
            changed = doc.DeleteSection(sectionText.view());
        } else if (!value) {
            changed = doc.DeleteKey(sectionText.view(), DocText(doc, key).view());
        } else {
            changed = doc.SetValue(sectionText.view(), DocText(doc, key).view(), DocText(doc, value).view());
        }
    } catch (...) {
        engine.Drop(name.path);  // an edit cut short leaves the copy unknown
        throw;
    }
    // A delete on a missing file still creates it (empty), as Windows does.
    if (!changed && (cached->exists || cached->dirty)) return true;
    if (inScope) {
        cached->dirty = true;
        if (t_scope->changedSet.insert(name.path).second) t_scope->changed.push_back(name.path);
        return true;
    }
    error = engine.Save(name.path, *cached);
    return error == 0;
}

// Writes every file the scope changed; 0 or the first Win32 error.
uint32_t CloseScope(const ScopeState& scope) noexcept {
    uint32_t first = 0;
    try {
        Engine& engine = Engine::Instance();
        std::lock_guard<std::mutex> lock(engine.mutex);
        for (const std::string& path : scope.changed) {
            CachedFile* cached = engine.Find(path);
            if (!cached || !cached->dirty) continue;  // written through meanwhile
            const uint32_t error = engine.Save(path, *cached);
            if (error && !first) first = error;
        }
    } catch (...) {
        if (!first) first = ERROR_NOT_ENOUGH_MEMORY;
    }
    return first;
}

}  // namespace

uint32_t GetString(const char* section, const char* key, const char* def, char* buf, uint32_t size, const char* file,
                   uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    uint32_t result = 0;
    if (size > 0 && buf) {
        const std::string_view fallback = PrepareDefault(def, section && key);
        try {
            result = WithDocument(file, error,
                                  [&](Document& doc) { return GetStringLocked(doc, section, key, fallback, buf, size); });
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
        result = WithDocument(file, error, [&](Document& doc) { return GetIntLocked(doc, section, key, def); });
    } catch (...) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        result = static_cast<uint32_t>(def);
    }
    if (win32Error) *win32Error = error;
    return result;
}

bool WriteString(const char* section, const char* key, const char* value, const char* file,
                 uint32_t* win32Error) noexcept {
    uint32_t error = 0;
    bool ok;
    try {
        ok = WriteLocked(section, key, value, file, error);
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
    const uint32_t error = CloseScope(*scope);
    t_scope = nullptr;
    delete scope;
    return error;
}

}  // namespace profile

namespace platform {

uint32_t ReplaceFileAtomically(const std::string& path, std::string_view bytes) noexcept {
    try {
        profile::detail::FileStamp stamp;
        return profile::detail::ReplaceFileContents(path, bytes, stamp);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace platform
