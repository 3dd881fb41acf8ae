// Loads the built module the way a host does (LoadLibrary, then its
// exports) and creates objects through its class factories.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"

namespace testing_support {

class LoadedModule {
public:
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
    using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
    using RegisterFn = HRESULT(STDAPICALLTYPE*)();
    using InstallFn = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);

    // The module this test binary was built with (COMOBJS_MODULE_PATH).
    static LoadedModule& Get() {
        static LoadedModule module(COMOBJS_MODULE_PATH);
        return module;
    }

    explicit LoadedModule(const char* path) : path_(path) {
        handle_ = LoadLibraryA(path);
        if (!handle_) return;
        getClassObject = Export<GetClassObjectFn>("DllGetClassObject");
        canUnloadNow = Export<CanUnloadFn>("DllCanUnloadNow");
        registerServer = Export<RegisterFn>("DllRegisterServer");
        unregisterServer = Export<RegisterFn>("DllUnregisterServer");
        install = Export<InstallFn>("DllInstall");
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // An export as a function of type Fn (through void*, which every
    // target's GetProcAddress result converts to without a warning).
    template <class Fn>
    Fn Export(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
    }

    bool loaded() const { return handle_ && getClassObject && canUnloadNow; }
    HMODULE handle() const { return handle_; }
    const std::string& path() const { return path_; }

    kit::ComPtr<IClassFactory> Factory(REFCLSID clsid) const {
        kit::ComPtr<IClassFactory> cf;
        if (getClassObject) getClassObject(clsid, IID_IClassFactory, cf.put_void());
        return cf;
    }

    template <class T>
    kit::ComPtr<T> Create(REFCLSID clsid, REFIID iid) const {
        kit::ComPtr<T> out;
        kit::ComPtr<IClassFactory> cf = Factory(clsid);
        if (cf) cf->CreateInstance(nullptr, iid, out.put_void());
        return out;
    }

    GetClassObjectFn getClassObject = nullptr;
    CanUnloadFn canUnloadNow = nullptr;
    RegisterFn registerServer = nullptr;
    RegisterFn unregisterServer = nullptr;
    InstallFn install = nullptr;

private:
    std::string path_;
    HMODULE handle_ = nullptr;
};

// Every test that uses the module starts and ends with nothing alive in it.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module().loaded()) << "cannot load " << module().path();
        CoInitialize(nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(module().canUnloadNow(), S_OK) << "an object of the module is still alive";
        CoUninitialize();
    }
    static LoadedModule& module() { return LoadedModule::Get(); }
};

}  // namespace testing_support
