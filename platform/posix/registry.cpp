// The registry: one process-wide tree of keys and values, kept in a text file
// so that registration in one process is seen by activation in another.
//
// File: $COMOBJS_REGISTRY, else $XDG_CONFIG_HOME/comobjs/registry.txt, else
// $HOME/.config/comobjs/registry.txt. The variable is read on every call, so a
// process may switch files. The file is re-read whenever its identity, size or
// modification time changed; each change is written at once to a temporary
// file in the same folder that then replaces the old one, under the commit
// lock the profile engine takes too (platform/file_commit_lock.h), so that
// writers in several processes do not lose each other's changes. The file
// is read as the engine reads its files: a regular file of at most
// platform::kMaxTextFileBytes; one that is there but cannot be read fails
// every call that needs it. UTF-8 text, one section per key:
//
//   [HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{...}\InprocServer32]
//   @="/path/to/module.so"
//   "ThreadingModel"="Apartment"
//   "Flags"=hex(4):01,00,00,00
//
// "@" is the default value. A REG_SZ value stored with exactly one final NUL
// is written as a quoted string (escapes \\ \" \n \r \t \uXXXX); any other
// value as hex(type) bytes. In key names "%" and control characters are
// written as %XX (or %uXXXX). A key is written as a section when it has values
// or no subkeys; keys above are implied. Lines starting with ";" or "#" are
// comments.
//
// Key and value names compare without regard to case; subkeys enumerate in
// upper-case order, values in the order they were created. HKEY_CLASSES_ROOT
// is HKEY_LOCAL_MACHINE\Software\Classes (no per-user merge).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_commit_lock.h"
#include "platform/file_stamp.h"
#include "platform/hex_digits.h"
#include "platform/posix/utf8.h"
#include "platform/posix/boundary.h"
#include "platform/posix/case_fold.h"
#include "platform/profile/profile_file_system.h"
#include "platform/windows_api.h"

namespace {

using Text = std::u16string;
using Path = std::vector<Text>;

// Serves the Reg* calls from a tree in memory that mirrors the text file. A reading call takes
// g_mutex, refreshes the tree, resolves its handle to a key and copies the answer out. A changing
// call hands a callback to Store::Modify, which also holds the file lock, refreshes, runs the
// callback and saves. Handles stand for key paths and not for Key pointers, because a reload
// replaces the whole tree; a Key pointer is good only until the next refresh under the same lock.
struct Value {
    // Empty for the key's default value.
    Text name;
    DWORD type = REG_NONE;
    // The bytes as the caller gave them, in UTF-16 little-endian order for strings, with whatever
    // terminator was passed.
    std::vector<BYTE> data;
};

struct Key {
    // The spelling used when the key was created. The parent's map holds the folded form, and
    // enumeration returns this one.
    Text name;
    std::map<Text, std::unique_ptr<Key>> children;  // by upper-case name
    std::vector<Value> values;
};

// Each unit is replaced by one unit, so folding does not change the length. SameName relies on
// that when it compares sizes first.
Text Fold(const Text& name) {
    Text folded(name);
    for (char16_t& c : folded) c = complat::ToUpperSimple(c);
    return folded;
}

bool SameName(const Text& a, const Text& b) { return a.size() == b.size() && Fold(a) == Fold(b); }

const char16_t kMachine[] = u"HKEY_LOCAL_MACHINE";
const char16_t kUser[] = u"HKEY_CURRENT_USER";

// ---- the file ----

using platform::FileStamp;
using platform::ReadHexDigits;

// A variable set to an empty text counts as not set.
std::string RegistryFile() {
    const char* explicitFile = std::getenv("COMOBJS_REGISTRY");
    if (explicitFile && *explicitFile) return explicitFile;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, so the file does not depend on the current folder.
    if (config && config[0] == '/') return std::string(config) + "/comobjs/registry.txt";
    const char* home = std::getenv("HOME");
    std::string homeDir = home && *home ? home : "";
    if (homeDir.empty()) {
        // Without HOME the user database supplies the folder, and /tmp is the last resort.
        if (const passwd* pw = getpwuid(getuid())) homeDir = pw->pw_dir ? pw->pw_dir : "";
    }
    if (homeDir.empty()) homeDir = "/tmp";
    return homeDir + "/.config/comobjs/registry.txt";
}

// Makes each parent in turn: for /a/b/registry.txt first /a, then /a/b. The search starts at 1 to
// skip the leading slash. Results are ignored because mkdir also fails for folders that exist; a
// real problem shows when the file is opened or written.
void MakeFolders(const std::string& file) {
    for (size_t pos = file.find('/', 1); pos != std::string::npos; pos = file.find('/', pos + 1)) {
        mkdir(file.substr(0, pos).c_str(), 0755);
    }
}

// ---- text form ----

using complat::AppendUtf8;

const char kHex[] = "0123456789ABCDEF";

// Writes the highest digit first and pads with zeros: 0x1F with 4 digits uses shifts 12, 8, 4 and
// 0 and gives 001F.
void AppendHex(std::string* out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out->push_back(kHex[(value >> shift) & 0xF]);
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Appends `text`; `escape` writes the units that must not appear as they are
// and returns false for the others.
template <class Escape>
void AppendText(std::string* out, const Text& text, Escape escape) {
    for (size_t k = 0; k < text.size(); ++k) {
        char16_t c = text[k];
        // A surrogate pair becomes one code point before it is encoded: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. A half without its partner has no UTF-8 form and is left to
        // the escape function.
        if (IsHigh(c) && k + 1 < text.size() && IsLow(text[k + 1])) {
            AppendUtf8(out, 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (text[k + 1] - 0xDC00));
            ++k;
        } else if (!escape(out, c)) {
            AppendUtf8(out, c);
        }
    }
}

void AppendKeyName(std::string* out, const Text& name) {
    AppendText(out, name, [](std::string* o, char16_t c) {
        // The percent sign is escaped because it starts an escape: "50%" is written as 50%25.
        // Control characters are escaped so that a name cannot break its line.
        if (c == u'%' || c < 0x20 || c == 0x7F) {
            o->push_back('%');
            AppendHex(o, c, 2);
        } else if (IsHigh(c) || IsLow(c)) {
            // The letter u marks the four-digit form, and as it is no hex digit ParseKeyName can
            // tell the two forms apart.
            o->append("%u");
            AppendHex(o, c, 4);
        } else {
            return false;
        }
        return true;
    });
}

void AppendQuoted(std::string* out, const Text& text) {
    out->push_back('"');
    AppendText(out, text, [](std::string* o, char16_t c) {
        switch (c) {
            case u'\\': o->append("\\\\"); return true;
            case u'"': o->append("\\\""); return true;
            case u'\n': o->append("\\n"); return true;
            case u'\r': o->append("\\r"); return true;
            case u'\t': o->append("\\t"); return true;
            default:
                if (c < 0x20 || c == 0x7F || IsHigh(c) || IsLow(c)) {
                    o->append("\\u");
                    AppendHex(o, c, 4);
                    return true;
                }
                return false;
        }
    });
    out->push_back('"');
}

// A REG_SZ value that reads back the same from a quoted string.
bool AsPlainString(const Value& v, Text* text) {
    // The bytes 41 00 00 00 have one unit before the terminator and give "A"; 00 00 gives an empty
    // text. 41 00 alone lacks the terminator and is refused, so WriteKey stores it as hex.
    if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2) return false;
    size_t units = v.data.size() / 2 - 1;
    text->resize(units);
    for (size_t k = 0; k < units; ++k) {
        (*text)[k] = char16_t(v.data[2 * k] | (v.data[2 * k + 1] << 8));
        // A second terminator counts as an inner NUL, so such a value also goes to the hex form
        // with its bytes intact.
        if ((*text)[k] == 0) return false;
    }
    return v.data[2 * units] == 0 && v.data[2 * units + 1] == 0;
}

bool IsPredefinedKey(const Path& path);

// Writes a key and then its subkeys. names and path hold the position in the tree and are shared
// by the whole recursion, so each call must leave them as it found them.
void WriteKey(std::string* out, const Key& key, Path* names, std::string* path) {
    names->push_back(key.name);
    size_t mark = path->size();
    if (names->size() > 1) path->push_back('\\');
    AppendKeyName(path, key.name);
    // The predefined keys down to the classes root are always there and need no section.
    bool predefined = IsPredefinedKey(*names);
    // An empty key without subkeys needs its section, or it would be lost on reading. A key that
    // has only subkeys needs none: reading [HKEY_LOCAL_MACHINE\A\B] creates A on the way to B.
    if (!key.values.empty() || (key.children.empty() && !predefined)) {
        out->push_back('[');
        out->append(*path);
        out->append("]\n");
        for (const Value& v : key.values) {
            if (v.name.empty()) out->push_back('@');
            else AppendQuoted(out, v.name);
            out->push_back('=');
            Text text;
            if (AsPlainString(v, &text)) {
                AppendQuoted(out, text);
            } else {
                out->append("hex(");
                out->append(std::to_string(v.type));
                out->append("):");
                for (size_t k = 0; k < v.data.size(); ++k) {
                    if (k) out->push_back(',');
                    AppendHex(out, v.data[k], 2);
                }
            }
            out->push_back('\n');
        }
    }
    for (const auto& child : key.children) WriteKey(out, *child.second, names, path);
    // Cuts the path back to the parent's, ready for the next sibling.
    path->resize(mark);
    names->pop_back();
}

// The root itself has no name and is not written; its children are the top-level keys.
std::string Serialise(const Key& root) {
    std::string out = "; Registry of the COMOBJS stand-in run time: one [key] per section, @ is the default value.\n";
    for (const auto& top : root.children) {
        Path names;
        std::string path;
        WriteKey(&out, *top.second, &names, &path);
    }
    return out;
}

// Undoes AppendKeyName. An empty name is refused, so a section with two backslashes in a row does
// not parse.
bool ParseKeyName(const Text& s, Text* out) {
    out->clear();
    for (size_t k = 0; k < s.size();) {
        if (s[k] != u'%') {
            out->push_back(s[k++]);
            continue;
        }
        ++k;
        uint32_t v;
        if (k < s.size() && s[k] == u'u') {
            ++k;
            if (!ReadHexDigits(s, &k, 4, &v)) return false;
        } else if (!ReadHexDigits(s, &k, 2, &v)) {
            return false;
        }
        out->push_back(char16_t(v));
    }
    return !out->empty();
}

// Reads a quoted string starting at s[*pos] == '"'.
bool ParseQuoted(const Text& s, size_t* pos, Text* out) {
    out->clear();
    // Works on a copy of the position, so *pos moves past the closing quote only when the whole
    // string was read.
    size_t k = *pos + 1;
    while (k < s.size() && s[k] != u'"') {
        if (s[k] != u'\\') {
            out->push_back(s[k++]);
            continue;
        }
        // A backslash as the last character has nothing to escape, so the string is refused.
        if (++k >= s.size()) return false;
        char16_t e = s[k++];
        switch (e) {
            case u'\\': out->push_back(u'\\'); break;
            case u'"': out->push_back(u'"'); break;
            case u'n': out->push_back(u'\n'); break;
            case u'r': out->push_back(u'\r'); break;
            case u't': out->push_back(u'\t'); break;
            case u'u': {
                uint32_t v;
                if (!ReadHexDigits(s, &k, 4, &v)) return false;
                out->push_back(char16_t(v));
                break;
            }
            default: return false;
        }
    }
    // The text ended before a closing quote.
    if (k >= s.size()) return false;
    *pos = k + 1;
    return true;
}

// Finds a subkey in any case, or creates it when asked. *created is set to true for a new key and
// otherwise left alone, so the caller must start it at false.
Key* Child(Key* key, const Text& name, bool create, bool* created = nullptr) {
    Text folded = Fold(name);
    auto it = key->children.find(folded);
    if (it != key->children.end()) return it->second.get();
    if (!create) return nullptr;
    auto child = std::make_unique<Key>();
    child->name = name;
    // Taken before the move empties child. The address stays valid because the map holds a pointer
    // to the key and not the key itself.
    Key* raw = child.get();
    key->children.emplace(folded, std::move(child));
    if (created) *created = true;
    return raw;
}

Value* FindValue(Key* key, const Text& name) {
    for (Value& v : key->values) {
        if (SameName(v.name, name)) return &v;
    }
    return nullptr;
}

// An existing value keeps its place and the spelling of its name; only type and data change. A new
// one goes to the end, which gives the order that RegEnumValueW reports.
void SetValue(Key* key, const Text& name, DWORD type, std::vector<BYTE> data) {
    Value* v = FindValue(key, name);
    if (!v) {
        key->values.push_back(Value());
        v = &key->values.back();
        v->name = name;
    }
    v->type = type;
    v->data = std::move(data);
}

// Lines that do not parse are skipped: a damaged line costs that line only.
void ParseLine(const Text& line, Key* root, Key** current) {
    size_t b = 0, e = line.size();
    while (b < e && (line[b] == u' ' || line[b] == u'\t')) ++b;
    while (e > b && (line[e - 1] == u' ' || line[e - 1] == u'\t' || line[e - 1] == u'\r')) --e;
    if (b == e || line[b] == u';' || line[b] == u'#') return;
    Text s = line.substr(b, e - b);
    // The section is closed before the new header is read. If the header is damaged, the values
    // below it are dropped and do not land in the section before it.
    if (s[0] == u'[') {
        *current = nullptr;
        if (s.back() != u']') return;
        Text body = s.substr(1, s.size() - 2);
        Key* key = root;
        size_t start = 0;
        // The body A\B gives pieces at 0 and 2, then start becomes 4, past its size of 3, and the
        // loop ends. Because of <=, an empty body or one ending in a backslash still yields an
        // empty piece, which ParseKeyName refuses.
        while (start <= body.size()) {
            size_t end = body.find(u'\\', start);
            if (end == Text::npos) end = body.size();
            Text name;
            if (!ParseKeyName(body.substr(start, end - start), &name)) return;
            key = Child(key, name, true);
            start = end + 1;
        }
        *current = key;
        return;
    }
    if (!*current) return;
    size_t pos = 0;
    Text name;
    // The sign leaves name empty, which means the default value. A quoted empty name is refused,
    // so the default value has one spelling in the file.
    if (s[0] == u'@') {
        pos = 1;
    } else if (s[0] != u'"' || !ParseQuoted(s, &pos, &name) || name.empty()) {
        return;
    }
    while (pos < s.size() && s[pos] == u' ') ++pos;
    if (pos >= s.size() || s[pos] != u'=') return;
    ++pos;
    while (pos < s.size() && s[pos] == u' ') ++pos;
    if (pos < s.size() && s[pos] == u'"') {
        Text text;
        if (!ParseQuoted(s, &pos, &text)) return;
        std::vector<BYTE> data;
        // Two bytes per unit and two for the terminator that the quoted form leaves out: "A"
        // becomes 41 00 00 00, the bytes AsPlainString accepted.
        data.reserve(text.size() * 2 + 2);
        for (char16_t c : text) {
            data.push_back(BYTE(c & 0xFF));
            data.push_back(BYTE(c >> 8));
        }
        data.push_back(0);
        data.push_back(0);
        SetValue(*current, name, REG_SZ, std::move(data));
        return;
    }
    if (s.compare(pos, 4, u"hex(") != 0) return;
    pos += 4;
    DWORD type = 0;
    size_t digits = 0;
    for (; pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9'; ++pos, ++digits) type = type * 10 + (s[pos] - u'0');
    // At least one digit is needed, so hex() without a type number is skipped.
    if (!digits || s.compare(pos, 2, u"):") != 0) return;
    pos += 2;
    std::vector<BYTE> data;
    // An empty list is valid and gives a value without bytes. For 01,00 the loop reads a pair,
    // steps over the comma and reads the next pair.
    while (pos < s.size()) {
        uint32_t v;
        if (!ReadHexDigits(s, &pos, 2, &v)) return;
        data.push_back(BYTE(v));
        if (pos < s.size() && s[pos++] != u',') return;
    }
    // Reached only when the whole list was read, so a damaged line does not store half a value.
    SetValue(*current, name, type, std::move(data));
}

void Parse(std::string_view bytes, Key* root) {
    if (bytes.empty()) return;
    INT n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), INT(bytes.size()), nullptr, 0);
    if (n <= 0) return;
    Text text(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), INT(bytes.size()), &text[0], n);
    Key* current = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == Text::npos) end = text.size();
        ParseLine(text.substr(start, end - start), root, &current);
        start = end + 1;
    }
}

// ---- the store ----

class Store {
public:
    // Brings the tree up to date with the file; call with the mutex held.
    // A file that is there but cannot be read (no access, not a regular
    // file, over the size limit) gives its error, and no tree is trusted.
    LONG Refresh() {
        const std::string file = RegistryFile();
        return Current(file, file);
    }

    // Runs `change(&changed)` on the newest tree and writes the result,
    // under the commit lock shared with the other processes from the read to
    // the rename. A file replaced meanwhile by a program that does not take
    // the lock is read again and the change made again on it. On a write
    // failure the tree goes back to what the file holds.
    template <class Change>
    LONG Modify(Change change) {
        const std::string file = RegistryFile();
        MakeFolders(file);
        platform::FileCommitLock lock(file);
        if (lock.error()) return static_cast<LONG>(lock.error());
        for (int attempt = 0;; ++attempt) {
            LONG result = Current(file, lock.target());
            if (result != ERROR_SUCCESS) return result;
            bool changed = false;
            result = change(&changed);
            if (result != ERROR_SUCCESS || !changed) return result;
            EnsureRoots();
            FileStamp written;
            const uint32_t error = platform::ReplaceLockedFile(lock, Serialise(root_), stamp_, &written);
            if (error == ERROR_SUCCESS) {
                stamp_ = written;
                return ERROR_SUCCESS;
            }
            loaded_ = false;
            if (error != platform::kErrorFileChanged || attempt == kChangeAttempts) {
                Current(file, lock.target());
                return static_cast<LONG>(error);
            }
        }
    }

    Key* Root() { return &root_; }

    // The key at `path`, or null.
    Key* Find(const Path& path) {
        // An empty path gives the root.
        Key* key = &root_;
        for (const Text& name : path) {
            key = Child(key, name, false);
            if (!key) return nullptr;
        }
        return key;
    }

    HKEY NewHandle(Path path) {
        uintptr_t value = nextHandle_;
        // Values go up in steps of 4 and are not handed out again after closing, so a stale handle
        // does not come to mean another key.
        nextHandle_ += 4;
        handles_[value] = std::move(path);
        return reinterpret_cast<HKEY>(value);
    }
    bool CloseHandle(HKEY h) { return handles_.erase(reinterpret_cast<uintptr_t>(h)) != 0; }
    // The pointer leads into the handle table and is good until that handle is closed.
    const Path* HandlePath(HKEY h) {
        auto it = handles_.find(reinterpret_cast<uintptr_t>(h));
        return it == handles_.end() ? nullptr : &it->second;
    }

private:
    // How often a change is made again on a file that others replaced
    // between its read and its rename.
    static constexpr int kChangeAttempts = 8;

    // Child finds keys that exist, so calling this on a complete tree changes nothing.
    void EnsureRoots() {
        Key* machine = Child(&root_, kMachine, true);
        Child(Child(machine, u"Software", true), u"Classes", true);
        Child(&root_, kUser, true);
    }

    // Makes the tree the file `file` names (read at `read`, the same file or
    // the end of its link) unless it already is.
    LONG Current(const std::string& file, const std::string& read) {
        if (loaded_ && file == file_ && platform::GetFileStamp(read.c_str()) == stamp_) return ERROR_SUCCESS;
        loaded_ = false;
        // The engine's read: regular files only, never blocking on a FIFO,
        // at most platform::kMaxTextFileBytes, the stamp of what was read.
        profile::detail::TextBytes bytes;
        FileStamp stamp;
        const uint32_t error = profile::detail::SystemFileSystem().Read(read, bytes, stamp);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            bytes.clear();
            stamp = FileStamp();
        } else if (error != ERROR_SUCCESS) {
            return static_cast<LONG>(error);
        }
        Key fresh;
        Parse(bytes, &fresh);
        root_ = std::move(fresh);
        EnsureRoots();
        file_ = file;
        stamp_ = stamp;
        loaded_ = true;
        return ERROR_SUCCESS;
    }

    Key root_;
    std::string file_;
    FileStamp stamp_;
    bool loaded_ = false;
    // The path behind each open handle. It outlives the key, which is how Resolve can report a
    // deleted one.
    std::map<uintptr_t, Path> handles_;
    uintptr_t nextHandle_ = 0x1000;
};

// Guards the store, including its handles. It is taken before the file lock, and that order must
// stay the same everywhere.
std::mutex g_mutex;
// Not destroyed, so registry calls from destructors at process exit still find it.
Store& TheStore() {
    static Store* store = new Store();
    return *store;
}

bool IsPredefined(HKEY h) {
    return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE;
}

// The path of the key behind `h`; false for a handle that is not open.
bool PathOfHandle(Store& store, HKEY h, Path* path) {
    // The classes root is a plain alias, so a key made through it is also found under
    // HKEY_LOCAL_MACHINE\Software\Classes.
    if (h == HKEY_CLASSES_ROOT) *path = {kMachine, u"Software", u"Classes"};
    else if (h == HKEY_LOCAL_MACHINE) *path = {kMachine};
    else if (h == HKEY_CURRENT_USER) *path = {kUser};
    else if (const Path* p = store.HandlePath(h)) *path = *p;
    else return false;
    return true;
}

// The key behind `h`: ERROR_INVALID_HANDLE for a handle that is not open,
// ERROR_KEY_DELETED when its key has been deleted since it was opened.
LONG Resolve(Store& store, HKEY h, Path* path, Key** key) {
    // The lookup goes by name on every call, so a key that was deleted and created again answers
    // to its old handle.
    if (!PathOfHandle(store, h, path)) return ERROR_INVALID_HANDLE;
    *key = store.Find(*path);
    return *key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// "A\B" and "A\B\" both give A and B. A leading backslash or two in a row give ERROR_BAD_PATHNAME.
// A null or empty text gives no parts, which means the key behind the handle itself.
LONG SplitSubKey(LPCWSTR subKey, Path* parts) {
    parts->clear();
    if (!subKey || !*subKey) return ERROR_SUCCESS;
    if (*subKey == u'\\') return ERROR_BAD_PATHNAME;
    Text current;
    for (const char16_t* p = subKey;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (current.empty()) {
                if (*p == 0) break;  // one trailing backslash is allowed
                return ERROR_BAD_PATHNAME;
            }
            parts->push_back(current);
            current.clear();
            if (*p == 0) break;
        } else {
            current.push_back(*p);
        }
    }
    return ERROR_SUCCESS;
}

Text NameOf(LPCWSTR name) { return name ? Text(name) : Text(); }

// Copies `data` to the caller's buffer by the RegQueryValueEx rules.
LONG CopyData(const Value& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    // A buffer is of no use without its size, while a size without a buffer asks how much room is
    // needed.
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    if (lpType) *lpType = v.type;
    if (!lpcbData) return ERROR_SUCCESS;
    DWORD size = DWORD(v.data.size());
    if (lpData) {
        // For 8 bytes of data and a buffer of 4, *lpcbData becomes 8 and the buffer stays
        // untouched, so the caller can allocate and ask again. The type has been stored by then.
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        // The test avoids calling memcpy with the null pointer that an empty vector may give.
        if (size) std::memcpy(lpData, v.data.data(), size);
    }
    *lpcbData = size;
    return ERROR_SUCCESS;
}

// Copies a name by the RegEnum* rules: the count is in characters, with room for the NUL.
LONG CopyName(const Text& name, LPWSTR buffer, LPDWORD cch) {
    if (!buffer || !cch) return ERROR_INVALID_PARAMETER;
    // "abc" needs a count of at least 4. With 3 the call fails and leaves *cch alone, so unlike
    // CopyData it does not tell the size needed. On success *cch becomes 3, without the
    // terminator.
    if (name.size() >= *cch) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = 0;
    *cch = DWORD(name.size());
    return ERROR_SUCCESS;
}

bool IsPredefinedKey(const Path& path) {
    // Top-level keys count whatever their name. The path must not be empty, as the next step reads
    // its first part.
    if (path.size() == 1) return true;
    Text top = Fold(path[0]);
    if (top != Fold(kMachine)) return false;
    return (path.size() == 2 && Fold(path[1]) == u"SOFTWARE") ||
           (path.size() == 3 && Fold(path[1]) == u"SOFTWARE" && Fold(path[2]) == u"CLASSES");
}

// How an export reaches its key.
enum class Access { kRead, kChange };

// The key an export works on, as its body sees it.
struct Place {
    Store& store;
    Path path;              // the names from the root down, as stored
    Key* key = nullptr;
    bool changed = false;   // set by a body that altered the tree
};

// The one way in for the exports that work on an open key: exceptions become
// errors, the process's mutex (and for a change the file's lock) is held, the
// tree is brought up to date with the file and the key behind `h` found, then
// `body(place)` runs. A change it reports is written to the file at once.
// With `opened`, a successful call hands out a new handle on the key the body
// left in place.path.
template <class Body>
LONG OnKey(HKEY h, Access access, Body body, HKEY* opened = nullptr) noexcept {
    return complat::GuardReg([&]() -> LONG {
        std::lock_guard<std::mutex> lock(g_mutex);
        Place place{TheStore(), {}, nullptr, false};
        // Run again when a change is made again on a newer file.
        auto run = [&](bool* changed) -> LONG {
            place.changed = false;
            LONG rc = Resolve(place.store, h, &place.path, &place.key);
            if (rc == ERROR_SUCCESS) rc = body(place);
            *changed = place.changed;
            return rc;
        };
        LONG rc;
        if (access == Access::kChange) {
            rc = place.store.Modify(run);
        } else {
            rc = place.store.Refresh();
            bool unused;
            if (rc == ERROR_SUCCESS) rc = run(&unused);
        }
        if (rc == ERROR_SUCCESS && opened) *opened = place.store.NewHandle(std::move(place.path));
        return rc;
    });
}

// Walks `subKey` down from the place's key; `create` makes what is missing.
LONG Descend(Place& place, LPCWSTR subKey, bool create, Key** parent = nullptr) {
    Path parts;
    LONG rc = SplitSubKey(subKey, &parts);
    if (rc != ERROR_SUCCESS) return rc;
    for (const Text& name : parts) {
        if (parent) *parent = place.key;
        bool created = false;
        place.key = Child(place.key, name, create, &created);
        if (!place.key) return ERROR_FILE_NOT_FOUND;
        place.changed |= created;
        place.path.push_back(place.key->name);
    }
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, DWORD, void*, HKEY* phkResult,
                     LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    bool created = false;
    const LONG rc = OnKey(hKey, Access::kChange, [&](Place& place) -> LONG {
        const LONG r = Descend(place, lpSubKey, true);
        created = place.changed;  // a key below a new one is new, and the last one is new when any is
        return r;
    }, phkResult);
    if (rc == ERROR_SUCCESS && lpdwDisposition) {
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return rc;
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, DWORD, HKEY* phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return OnKey(hKey, Access::kRead, [&](Place& place) { return Descend(place, lpSubKey, false); }, phkResult);
}

LONG RegCloseKey(HKEY hKey) {
    // The predefined handles are constants that are not in the handle table, and closing them has
    // no effect.
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_mutex);
    return TheStore().CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    return OnKey(hKey, Access::kChange, [&](Place& place) -> LONG {
        SetValue(place.key, NameOf(lpValueName), dwType, std::vector<BYTE>(lpData, lpData + (lpData ? cbData : 0)));
        place.changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    if (lpReserved) return ERROR_INVALID_PARAMETER;
    return OnKey(hKey, Access::kRead, [&](Place& place) -> LONG {
        const Value* v = FindValue(place.key, NameOf(lpValueName));
        return v ? CopyData(*v, lpType, lpData, lpcbData) : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    return OnKey(hKey, Access::kChange, [&](Place& place) -> LONG {
        const Text name = NameOf(lpValueName);
        std::vector<Value>& values = place.key->values;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (SameName(it->name, name)) {
                values.erase(it);
                place.changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

namespace {

// Deletes the key `subKey` names below `hKey` (the key itself for none);
// with `tree`, its subkeys go too, else a key with subkeys is refused.
LONG DeleteKey(HKEY hKey, LPCWSTR subKey, bool tree) {
    return OnKey(hKey, Access::kChange, [&](Place& place) -> LONG {
        Key* parent = nullptr;
        LONG rc = Descend(place, subKey, false, &parent);
        if (rc != ERROR_SUCCESS) return rc;
        if (IsPredefinedKey(place.path)) return ERROR_ACCESS_DENIED;
        if (!tree && !place.key->children.empty()) return ERROR_ACCESS_DENIED;
        if (!parent) parent = place.store.Find(Path(place.path.begin(), place.path.end() - 1));
        parent->children.erase(Fold(place.key->name));
        place.changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return DeleteKey(hKey, lpSubKey, false);
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    if (lpSubKey) return DeleteKey(hKey, lpSubKey, true);
    // No subkey: the key stays, its values and subkeys go.
    return OnKey(hKey, Access::kChange, [&](Place& place) -> LONG {
        place.changed = !place.key->children.empty() || !place.key->values.empty();
        place.key->children.clear();
        place.key->values.clear();
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
                   LPDWORD lpcchClass, void* lpftLastWriteTime) {
    if (lpReserved || !lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    return OnKey(hKey, Access::kRead, [&](Place& place) -> LONG {
        const auto& children = place.key->children;
        if (dwIndex >= children.size()) return ERROR_NO_MORE_ITEMS;
        LONG rc = CopyName(std::next(children.begin(), dwIndex)->second->name, lpName, lpcchName);
        if (rc != ERROR_SUCCESS) return rc;
        if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
        if (lpcchClass) *lpcchClass = 0;
        if (lpftLastWriteTime) std::memset(lpftLastWriteTime, 0, 8);  // a FILETIME
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpReserved || !lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
    return OnKey(hKey, Access::kRead, [&](Place& place) -> LONG {
        if (dwIndex >= place.key->values.size()) return ERROR_NO_MORE_ITEMS;
        const Value& v = place.key->values[dwIndex];
        LONG rc = CopyName(v.name, lpValueName, lpcchValueName);
        return rc != ERROR_SUCCESS ? rc : CopyData(v, lpType, lpData, lpcbData);
    });
}
