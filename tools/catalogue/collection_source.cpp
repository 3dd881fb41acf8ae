#include "tools/catalogue/collection_source.h"

#include <cstdio>

#include "platform/windows_api.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/system_text.h"

namespace catalogue {
namespace {

class Registered final : public CollectionSource {
public:
    HRESULT CreateCollection(bool cob, kit::ComPtr<DIBraktRunStrings2>& out) override {
        return CoCreateInstance(cob ? CLSID_BraktRunStringsCOB : CLSID_BraktRunStrings, nullptr, CLSCTX_INPROC_SERVER,
                                IID_DIBraktRunStrings2, out.put_void());
    }
    std::string Describe() const override { return "the registered classes"; }
};

class LoadedFile final : public CollectionSource {
public:
    LoadedFile(std::string path) : path_(std::move(path)) {}
    LoadedFile(const LoadedFile&) = delete;
    LoadedFile& operator=(const LoadedFile&) = delete;

    ~LoadedFile() override {
        for (DWORD& cookie : cookies_) {
            if (cookie) CoRevokeClassObject(cookie);
        }
        plain_.reset();
        cob_.reset();
        // Objects handed out earlier are gone by now: the tool releases all of
        // them before it drops its source.
        if (module_) FreeLibrary(module_);
    }

    bool Open(std::string& error) {
        module_ = LoadLibraryA(path_.c_str());
        if (!module_) {
            error = "cannot load the module " + path_ + ": " + LoaderFailureReason(path_);
            return false;
        }
        using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
        auto getClassObject =
            reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        if (!getClassObject) {
            error = path_ + " has no DllGetClassObject";
            return false;
        }
        HRESULT hr = getClassObject(CLSID_BraktRunStrings, IID_IClassFactory, plain_.put_void());
        if (SUCCEEDED(hr)) hr = getClassObject(CLSID_BraktRunStringsCOB, IID_IClassFactory, cob_.put_void());
        if (FAILED(hr)) {
            error = path_ + " does not serve the run-string collections: " + HresultText(hr);
            return false;
        }
        // Failure here only costs IDFindAll its result collection.
        CoRegisterClassObject(CLSID_BraktRunStrings, plain_.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                              &cookies_[0]);
        CoRegisterClassObject(CLSID_BraktRunStringsCOB, cob_.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                              &cookies_[1]);
        return true;
    }

    HRESULT CreateCollection(bool cob, kit::ComPtr<DIBraktRunStrings2>& out) override {
        const kit::ComPtr<IClassFactory>& factory = cob ? cob_ : plain_;
        return factory->CreateInstance(nullptr, IID_DIBraktRunStrings2, out.put_void());
    }
    std::string Describe() const override { return path_; }

private:
    std::string path_;
    HMODULE module_ = nullptr;
    kit::ComPtr<IClassFactory> plain_;
    kit::ComPtr<IClassFactory> cob_;
    DWORD cookies_[2] = {0, 0};
};

}  // namespace

std::unique_ptr<CollectionSource> RegisteredClasses() { return std::make_unique<Registered>(); }

std::unique_ptr<CollectionSource> LoadModuleFile(const std::string& narrowPath, std::string& error) {
    auto source = std::make_unique<LoadedFile>(narrowPath);
    if (!source->Open(error)) return nullptr;
    return source;
}

}  // namespace catalogue
