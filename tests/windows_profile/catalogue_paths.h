// The module's catalogue classes linked into the test, so that the test
// reaches the same copy of the profile engine (and its file-system fault
// hook) that their loads and saves use, and a switch between the two paths
// a Windows catalogue can take: the engine, or kernel32's profile functions
// when the engine is switched off.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/contract_table.h"
#include "kit/com_ptr.h"
#include "kit/module.h"
#include "runstrings/run_strings.h"
#include "tests/runstrings/catalogue_objects.h"

namespace windows_profile_test {

using catalogue_test::EntryValues;

// String resources come from the built module, as they would inside it.
inline bool UseModuleStrings() {
    const auto& loaded = testing_support::LoadedModule::Get();
    if (!loaded.loaded()) return false;
    kit::Module().Init(nullptr, reinterpret_cast<HINSTANCE>(loaded.handle()), &comobjs::contract::TypeLibrary());
    return true;
}

inline kit::ComPtr<DIBraktRunStrings> NewCollection() {
    kit::CComObject<comobjs::CBraktRunStrings>* p = nullptr;
    EXPECT_EQ(S_OK, kit::CComObject<comobjs::CBraktRunStrings>::CreateInstance(&p));
    kit::ComPtr<DIBraktRunStrings> c;
    if (p) p->QueryInterface(IID_DIBraktRunStrings, c.put_void());
    return c;
}

// Kernel32's profile functions for every scope opened while it lives (the
// switch is read when a thread's outermost scope opens).
class SystemProfile {
public:
    SystemProfile() { SetEnvironmentVariableA("COMOBJS_SYSTEM_PROFILE", "1"); }
    ~SystemProfile() { SetEnvironmentVariableA("COMOBJS_SYSTEM_PROFILE", nullptr); }
    SystemProfile(const SystemProfile&) = delete;
    SystemProfile& operator=(const SystemProfile&) = delete;
};

enum class Path { Engine, Kernel32 };
inline const char* PathName(Path p) { return p == Path::Engine ? "engine" : "kernel32"; }

struct Loaded {
    HRESULT hr = E_FAIL;
    std::string name;
    std::vector<EntryValues> entries;
    bool operator==(const Loaded& o) const { return hr == o.hr && name == o.name && entries == o.entries; }
    bool operator!=(const Loaded& o) const { return !(*this == o); }
};

inline Loaded Load(Path path, const std::string& file, const char* prefix = "^", LONG index = -1) {
    Loaded out;
    auto c = NewCollection();
    if (!c) return out;
    if (path == Path::Kernel32) {
        SystemProfile off;
        out.hr = catalogue_test::IniLoad(c.get(), file, prefix, index);
    } else {
        out.hr = catalogue_test::IniLoad(c.get(), file, prefix, index);
    }
    out.name = catalogue_test::Name(c.get());
    out.entries = catalogue_test::Entries(c.get());
    return out;
}

inline HRESULT Save(Path path, DIBraktRunStrings* c, const std::string& file, const char* prefix = "^",
                    LONG index = -1) {
    if (path == Path::Kernel32) {
        SystemProfile off;
        return catalogue_test::IniSave(c, file, prefix, index);
    }
    return catalogue_test::IniSave(c, file, prefix, index);
}

inline std::ostream& operator<<(std::ostream& out, const Loaded& l) {
    out << "hr 0x" << std::hex << static_cast<unsigned long>(l.hr) << std::dec << " name \"" << l.name << "\" "
        << l.entries.size() << " entries";
    for (const auto& e : l.entries) out << "\n  " << e;
    return out;
}

}  // namespace windows_profile_test
