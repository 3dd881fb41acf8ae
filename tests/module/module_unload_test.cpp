// A host that loads the module, loads a large catalogue with it and frees the
// module again, many times over (as COM does for a host that calls
// CoFreeUnusedLibraries between uses), keeps no memory for the module
// instances that are gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <malloc.h>
#endif

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"
#include "tests/common/wide.h"
#include "tests/support/temp_folder.h"

namespace {

// The memory the process holds for itself now, in bytes.
size_t HeldBytes() {
#ifdef _WIN32
    // Committed private pages: the heap's and the blocks mapped on their own.
    size_t held = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) held += region.RegionSize;
        if (static_cast<const char*>(region.BaseAddress) + region.RegionSize < at) break;
    }
    return held;
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// 20,000 entries of about 250 bytes: a file whose parsed copy and document
// arrays are blocks of megabytes.
std::string LargeCatalogue() {
    std::string ini = "[RunStrings]\r\nCount=20000\r\n";
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        ini += "[RunStrings.RunString:" + n + "]\r\nName=Entry " + n + "\r\nID=" + n +
               "\r\nModuleID=7\r\nVuvedID=3\r\nExe=C:\\Program Files\\Device Suite\\bin\\tool" + n +
               ".exe\r\nParams=/run /quiet /profile=" + n + "\r\nDisplayTitle=The tool of entry " + n +
               "\r\nDisplayMessage=Starts the tool of entry " + n + " with its own profile\r\n";
    }
    return ini;
}

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

// Loads the module from `path`, loads the catalogue `file` through a new
// collection, lets everything go and frees the module.
void LoadUseAndFree(const std::string& path, const std::string& file) {
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr) << path;
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    auto canUnloadNow =
        reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject && canUnloadNow);
    {
        kit::ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, getClassObject(CLSID_BraktRunStrings, IID_IClassFactory, factory.put_void()));
        kit::ComPtr<DIBraktRunStrings2> collection;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_DIBraktRunStrings2, collection.put_void()));
        kit::ComPtr<IOrvexPropStorage> storage;
        ASSERT_EQ(S_OK, collection->QueryInterface(IID_IOrvexPropStorage, storage.put_void()));
        EXPECT_EQ(S_OK, storage->IniLoad(testing_support::MakeBstr(file.c_str()).get(), testing_support::MakeBstr("^").get(), -1));
        LONG count = 0;
        EXPECT_EQ(S_OK, collection->get_Count(&count));
        EXPECT_EQ(20000, count);
    }
    EXPECT_EQ(S_OK, canUnloadNow());
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleUnload, ModuleInstancesFreedAfterALoadKeepNoMemory) {
    CoInitialize(nullptr);
    comobjs_test::TempFolder folder;
    const std::string catalogue = LargeCatalogue();
    const std::string file = folder.Write("large.ini", catalogue);
    // A copy under a name of its own is a module instance of its own, which
    // the test's other uses of the module do not hold.
    const std::string copy = folder.Path("unloaded-" + std::filesystem::path(COMOBJS_MODULE_PATH).filename().string());
    std::filesystem::copy_file(COMOBJS_MODULE_PATH, copy);

    // The first round brings the heap to the size a load needs.
    LoadUseAndFree(copy, file);
    const size_t before = HeldBytes();
    constexpr int kRounds = 6;
    for (int i = 0; i < kRounds; ++i) LoadUseAndFree(copy, file);
    const size_t after = HeldBytes();
    // A module instance that kept its parsed copy of the file, or memory for
    // its next document, would hold more than the file's size each round.
    EXPECT_LT(after, before + catalogue.size())
        << "held " << before << " bytes after the first round, " << after << " after " << kRounds << " more";
    CoUninitialize();
}

}  // namespace
