// String resources: each module exports its table as the data symbol
// `PlatformStringTable`, found in the module whose base is the instance handle.
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/posix/boundary.h"
#include "platform/posix/module_table.h"
#include "platform/windows_api.h"

namespace {

// The string table of `instance`, found through the loader (null when it has none).
const struct PlatformStringTable* LookUpTable(HINSTANCE instance) {
    void* handle = complat::AcquireModuleHandle(instance);
    if (!handle) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const auto* table = static_cast<const struct PlatformStringTable*>(dlsym(handle, "PlatformStringTable"));
    complat::ReleaseModuleHandle(handle);
    // The lookup also reaches the module's dependencies: only its own table counts.
    HMODULE owner = instance ? instance : complat::ExecutableBase();
    if (!table || complat::ModuleBaseOf(table) != owner || !table->ids || !table->texts) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return table;
}

// A catalogue load looks up key names for every entry: the loader is asked
// once per module, until a module is unloaded.
const struct PlatformStringTable* TableOf(HINSTANCE instance) {
    static std::mutex lock;
    static std::unordered_map<HINSTANCE, const struct PlatformStringTable*> cache;
    static unsigned long generation = 0;
    std::lock_guard<std::mutex> guard(lock);
    const unsigned long now = complat::ModuleGeneration();
    if (now != generation) {
        cache.clear();
        generation = now;
    }
    auto it = cache.find(instance);
    if (it != cache.end()) {
        if (!it->second) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return it->second;
    }
    const struct PlatformStringTable* table = LookUpTable(instance);
    // Only hits are kept: a module without a table may still be loaded later.
    if (table) cache.emplace(instance, table);
    return table;
}

// The text of string `id` of `instance` (null when missing, with the last error set).
const char16_t* FindString(HINSTANCE instance, UINT id) {
    const struct PlatformStringTable* table = TableOf(instance);
    if (!table) return nullptr;
    for (UINT k = 0; k < table->count; ++k) {
        if (table->ids[k] == id && table->texts[k]) return table->texts[k];
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

INT LengthOf(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : INT(n);
}

}  // namespace

INT LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, INT cchBufferMax) {
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = FindString(hInstance, uID);
    if (!text) {
        if (cchBufferMax > 0) lpBuffer[0] = 0;
        return 0;
    }
    INT len = LengthOf(text);
    if (cchBufferMax == 0) {
        // The caller receives a read-only pointer to the text itself.
        *reinterpret_cast<const char16_t**>(lpBuffer) = text;
        return len;
    }
    INT copied = len < cchBufferMax - 1 ? len : cchBufferMax - 1;
    std::memcpy(lpBuffer, text, size_t(copied) * sizeof(char16_t));
    lpBuffer[copied] = 0;
    return copied;
}

INT LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, INT cchBufferMax) {
    return complat::GuardWin32(INT(0), [&]() -> INT {
        if (!lpBuffer || cchBufferMax <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const char16_t* text = FindString(hInstance, uID);
        if (!text) {
            lpBuffer[0] = 0;
            return 0;
        }
        INT len = LengthOf(text);
        std::string narrow;
        if (len > 0) {
            narrow.resize(size_t(len));
            WideCharToMultiByte(CP_ACP, 0, text, len, &narrow[0], len, nullptr, nullptr);
        }
        INT copied = len < cchBufferMax - 1 ? len : cchBufferMax - 1;
        std::memcpy(lpBuffer, narrow.data(), size_t(copied));
        lpBuffer[copied] = 0;
        return copied;
    });
}
