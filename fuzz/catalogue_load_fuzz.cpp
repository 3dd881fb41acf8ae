// Arbitrary bytes as a catalogue file (and, when the first byte says so, a
// second stretch of them as its strings file), loaded through a run-string
// collection, saved to a fresh file and loaded back from it. The load must
// give S_OK or a failure HRESULT, never crash or hang, and what it loaded must
// come back from the round trip: the same name, count and entry values,
// wherever the stored form of a value can hold it (texts that the text rules
// would change on the way back are compared only for being texts).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contract/contract_table.h"
#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/module.h"
#include "kit/object_wrappers.h"
#include "platform/profile/profile_memory_file_system.h"
#include "runstrings/run_strings.h"
#include "runstrings/string_list_cache.h"
#include "support/narrow_text.h"

using namespace comobjs;

namespace {

struct Files {
    std::string catalogue, strings, saved;
};
Files g_files;

void Check(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "invariant of line %d broken\n", line);
    std::abort();
}
#define Require(condition) Check((condition), __LINE__)

// The catalogue, its strings file and the saved copy live in a file system
// in memory: no system call and no disk flush per run.
profile::detail::MemoryFileSystem* g_memory = nullptr;

kit::UniqueBstr Bstr(const std::string& narrow) { return kit::UniqueBstr::attach(ToWideBstr(narrow)); }

struct Entry {
    std::u16string texts[5];
    LONG numbers[3] = {0, 0, 0};
};

struct Loaded {
    HRESULT hr = E_FAIL;
    std::u16string name;
    std::vector<Entry> entries;
};

std::u16string Text(BSTR b) { return std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)); }

// Loads `file` into a new collection, which *kept receives when given.
Loaded Load(const std::string& file, const char* prefix, LONG index,
            kit::ComPtr<IOrvexPropStorage>* kept = nullptr) {
    Loaded out;
    kit::CComObject<CBraktRunStrings>* c = nullptr;
    Require(kit::CComObject<CBraktRunStrings>::CreateInstance(&c) == S_OK);
    kit::ComPtr<IOrvexPropStorage> storage;
    Require(c->QueryInterface(IID_IOrvexPropStorage, storage.put_void()) == S_OK);
    kit::ComPtr<DIBraktRunStrings> list;
    Require(c->QueryInterface(IID_DIBraktRunStrings, list.put_void()) == S_OK);
    auto f = Bstr(file);
    auto p = Bstr(prefix);
    out.hr = storage->IniLoad(f.get(), p.get(), index);
    if (kept) *kept = storage;
    kit::UniqueBstr name;
    Require(list->get_Name(name.put()) == S_OK && name);
    out.name = Text(name.get());
    LONG count = -1;
    Require(list->get_Count(&count) == S_OK && count >= 0);
    for (LONG i = 1; i <= count; ++i) {
        VARIANT item;
        VariantInit(&item);
        Require(list->get_Item(i, &item) == S_OK && item.vt == VT_DISPATCH && item.pdispVal);
        kit::ComPtr<DIBraktRunString3> entry;
        Require(item.pdispVal->QueryInterface(IID_DIBraktRunString3, entry.put_void()) == S_OK);
        VariantClear(&item);
        Entry e;
        HRESULT (STDMETHODCALLTYPE DIBraktRunString3::*texts[5])(BSTR*) = {
            &DIBraktRunString3::get_Name, &DIBraktRunString3::get_Exe, &DIBraktRunString3::get_Params,
            &DIBraktRunString3::get_DisplayTitle, &DIBraktRunString3::get_DisplayMessage};
        for (int t = 0; t < 5; ++t) {
            kit::UniqueBstr b;
            Require((entry.get()->*texts[t])(b.put()) == S_OK && b);  // a loaded text is never null
            e.texts[t] = Text(b.get());
        }
        Require(entry->get_ID(&e.numbers[0]) == S_OK);
        Require(entry->get_ModuleID(&e.numbers[1]) == S_OK);
        Require(entry->get_VuvedID(&e.numbers[2]) == S_OK);
        out.entries.push_back(e);
    }
    return out;
}

// What the profile functions drop at either end of a value (line breaks
// never reach them: they are stored as single bytes).
bool IsBlank(char16_t c) { return c == u'\t' || c == 0x0B || c == 0x0C || c == 0x1A || c == u' '; }

// Whether the stored form of `text` reads back as `text` under the profile
// functions' rules (blanks at the ends, one pair of enclosing quotes, a NUL,
// the bytes that stand for line breaks)
// and, for entry texts, the text rules (a remark after ";" outside quotes, a
// reference "@n" to a list; the saved file has none, so references stay).
bool StoredFormHolds(const std::u16string& text, bool remarks) {
    if (text.empty()) return true;
    if (text.find(u'\0') != std::u16string::npos) return false;
    // The bytes that stand for line breaks in the stored form.
    if (text.find_first_of(u"\u00A4\u00A6") != std::u16string::npos) return false;
    if (IsBlank(text.front()) || IsBlank(text.back())) return false;
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front()) return false;
    // Characters without a narrow form.
    if (ToWide(ToNarrow(reinterpret_cast<const OLECHAR*>(text.data()), text.size()).c_str(),
               ToNarrow(reinterpret_cast<const OLECHAR*>(text.data()), text.size()).size()) != text)
        return false;
    if (remarks) {
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    ++i;
                    continue;
                }
                quoted = !quoted;
            } else if (text[i] == u';' && !quoted) {
                return false;
            }
        }
    }
    return true;
}

// Count of the collection's section (after SameAs) without loading it, so
// that a huge Count does not make one run take minutes.
LONG CountInFile(const std::string& section) {
    char target[256];
    DWORD n = GetPrivateProfileStringA(section.c_str(), "SameAs", "", target, sizeof target, g_files.catalogue.c_str());
    const std::string resolved = n ? std::string(target, n) : section;
    return static_cast<LONG>(GetPrivateProfileIntA(resolved.c_str(), "Count", 0, g_files.catalogue.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_memory = new profile::detail::MemoryFileSystem();
    profile::detail::SetFileSystemForTesting(g_memory);
    g_files.catalogue = "/fuzz/catalogue.ini";
    g_files.strings = "/fuzz/texts.ini";
    g_files.saved = "/fuzz/saved.ini";
    // String resources (key and type names) come from this program itself.
    kit::Module().Init(nullptr, nullptr, &contract::TypeLibrary());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 16)) return 0;
    const uint8_t flags = data[0];
    static const char* const prefixes[] = {"^", "", "Device", "Device.Sub"};
    const char* prefix = prefixes[flags & 3];
    const LONG index = (flags & 4) ? 0 : -1;
    // Bit 3: the bytes after the first 0xFF hold the strings file.
    const uint8_t* body = data + 1;
    size_t bodySize = size - 1;
    g_memory->Remove(g_files.strings);
    if (flags & 8) {
        const void* split = std::memchr(body, 0xFF, bodySize);
        if (split) {
            const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(split) - body);
            g_memory->Put(g_files.strings, std::string(reinterpret_cast<const char*>(body) + at + 1, bodySize - at - 1));
            bodySize = at;
        }
    }
    g_memory->Put(g_files.catalogue, std::string(reinterpret_cast<const char*>(body), bodySize));
    // The string-list cache tells versions of a file apart by the system's
    // stamps, which files in memory do not have.
    StringListCache::Instance().Clear();

    const std::string section = std::string(prefix[0] == '^' ? "" : prefix[0] ? prefix : "") +
                                (prefix[0] == '^' ? "" : ".") + "RunStrings" +
                                (index >= 0 ? ":" + std::to_string(index) : std::string());
    if (CountInFile(section) > 16) return 0;

    kit::ComPtr<IOrvexPropStorage> collection;
    const Loaded first = Load(g_files.catalogue, prefix, index, &collection);
    Require(first.hr == S_OK || FAILED(first.hr));
    if (FAILED(first.hr)) return 0;
    g_memory->Remove(g_files.saved);
    auto saveFile = Bstr(g_files.saved);
    auto savePrefix = Bstr(prefix);
    Require(collection->IniSave(saveFile.get(), savePrefix.get(), index) == S_OK);
    collection = nullptr;

    const Loaded back = Load(g_files.saved, prefix, index);
    Require(back.hr == S_OK);
    if (StoredFormHolds(first.name, false)) Require(back.name == first.name);
    Require(back.entries.size() == first.entries.size());
    for (size_t i = 0; i < first.entries.size(); ++i) {
        const Entry& a = first.entries[i];
        const Entry& b = back.entries[i];
        for (int t = 0; t < 5; ++t) {
            if (StoredFormHolds(a.texts[t], true)) Require(a.texts[t] == b.texts[t]);
        }
        for (int n = 0; n < 3; ++n) Require(a.numbers[n] == b.numbers[n]);
    }
    return 0;
}
