// The versions of a collection that the cross-process tests save, load and
// judge. Version i of writer "W2" is named "W2-i" and holds 1 + i % 3
// entries, each named like the collection and with ID i: a load that mixed
// two versions, or saw a save half-way, shows in its name, count or entries.
// Shared by the worker processes and the test that judges the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/comobjs_interfaces.h"
#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/variant.h"
#include "platform/windows_api.h"
#include "support/narrow_text.h"

namespace processes_test {

inline std::string VersionName(const std::string& tag, long i) { return tag + "-" + std::to_string(i); }

inline long VersionEntries(long i) { return 1 + i % 3; }

// Version i as a catalogue file of its own: the source a writer loads
// before it saves the collection into the shared file.
inline std::string VersionSource(const std::string& tag, long i) {
    const std::string name = VersionName(tag, i);
    std::string text = "[RunStrings]\r\nName=" + name + "\r\nCount=" + std::to_string(VersionEntries(i)) + "\r\n";
    for (long k = 0; k < VersionEntries(i); ++k) {
        text += "[RunStrings.RunString:" + std::to_string(k) + "]\r\nName=" + name + "\r\nID=" + std::to_string(i) +
                "\r\n";
    }
    return text;
}

inline std::string Hex(HRESULT hr) {
    char text[24];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    return text;
}

inline kit::UniqueBstr Bstr(const std::string& narrow) {
    return kit::UniqueBstr::attach(comobjs::ToWideBstr(narrow));
}

inline HRESULT Persist(IUnknown* object, bool save, const std::string& file, const std::string& prefix) {
    kit::ComPtr<IOrvexPropStorage> storage;
    HRESULT hr = object->QueryInterface(IID_IOrvexPropStorage, storage.put_void());
    if (FAILED(hr)) return hr;
    auto f = Bstr(file);
    auto p = Bstr(prefix);
    return save ? storage->IniSave(f.get(), p.get(), -1) : storage->IniLoad(f.get(), p.get(), -1);
}

// Empty when `c` holds one whole version; else what is wrong. *name gets
// the collection's name.
inline std::string VersionProblem(DIBraktRunStrings* c, std::string* name) {
    kit::UniqueBstr b;
    LONG count = -1;
    if (FAILED(c->get_Name(b.put())) || FAILED(c->get_Count(&count))) return "the collection does not answer";
    *name = comobjs::ToNarrow(b.get());
    const size_t dash = name->rfind('-');
    if (dash == std::string::npos) return "no version in the name \"" + *name + "\"";
    const long i = std::atol(name->c_str() + dash + 1);
    if (count != VersionEntries(i)) {
        return *name + " with " + std::to_string(count) + " entries, not " + std::to_string(VersionEntries(i));
    }
    for (LONG k = 1; k <= count; ++k) {
        kit::UniqueVariant item;
        kit::ComPtr<DIBraktRunString> entry;
        if (FAILED(c->get_Item(k, item.put())) || item->vt != VT_DISPATCH ||
            FAILED(item->pdispVal->QueryInterface(IID_DIBraktRunString, entry.put_void()))) {
            return *name + ": entry " + std::to_string(k) + " does not answer";
        }
        kit::UniqueBstr entryName;
        LONG id = -1;
        entry->get_Name(entryName.put());
        entry->get_ID(&id);
        if (comobjs::ToNarrow(entryName.get()) != *name || id != i) {
            return *name + ": entry " + std::to_string(k) + " is " + comobjs::ToNarrow(entryName.get()) + " with ID " +
                   std::to_string(id);
        }
    }
    return std::string();
}

}  // namespace processes_test
