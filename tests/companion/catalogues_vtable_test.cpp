// The script companion as a compiled client calls it: through ICatalogues'
// vtable, from the DLL's own class factory (nothing registered). Its
// failures leave an error object on the thread with its source and a
// description naming the file and the reason; the type information that
// drives its dispatch comes from the DLL.
#include <gtest/gtest.h>

#include <string>

#include "companion/catalogues_h.h"
#include "kit/com_ptr.h"
#include "platform/windows_api.h"

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);

class CataloguesVtable : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        module_ = LoadLibraryA(COMPANION_DLL);
        ASSERT_NE(module_, nullptr);
        auto get = reinterpret_cast<GetClassObjectFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        ASSERT_NE(get, nullptr);
        kit::ComPtr<IClassFactory> factory;
        ASSERT_EQ(get(CLSID_Catalogues, IID_IClassFactory, factory.put_void()), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICatalogues, reinterpret_cast<void**>(&catalogues_)), S_OK);
        GetTempPathW(MAX_PATH, folder_);
    }
    void TearDown() override {
        if (catalogues_) catalogues_->Release();
        CoUninitialize();
    }

    // The thread's error object: its source and description, taken off the thread.
    static std::wstring TakeError(std::wstring* source) {
        kit::ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.put()) != S_OK || !info) return L"(none)";
        BSTR text = nullptr;
        info->GetSource(&text);
        *source = text ? text : L"";
        SysFreeString(text);
        text = nullptr;
        info->GetDescription(&text);
        std::wstring description = text ? text : L"";
        SysFreeString(text);
        return description;
    }

    HMODULE module_ = nullptr;
    ICatalogues* catalogues_ = nullptr;
    wchar_t folder_[MAX_PATH] = {};
};

TEST_F(CataloguesVtable, FailuresLeaveAnErrorObjectNamingTheFileAndTheReason) {
    const std::wstring folder(folder_);
    const std::wstring missing = folder + L"comobjs-no-such-catalogue.ini";
    const std::wstring noFolder = folder + L"comobjs-no-such-folder\\x.ini";
    struct Case {
        std::wstring file;
        HRESULT expected;
        const wchar_t* reason;
    } cases[] = {
        {missing, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"does not exist"},
        {noFolder, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), L"folder does not exist"},
        {folder.substr(0, folder.size() - 1), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), L"is a folder"},
    };
    for (const Case& c : cases) {
        SetErrorInfo(0, nullptr);
        BSTR file = SysAllocString(c.file.c_str());
        BSTR prefix = SysAllocString(L"^");
        IDispatch* collection = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(catalogues_->Load(file, prefix, -1, &collection), c.expected) << c.file.c_str();
        EXPECT_EQ(collection, nullptr);
        std::wstring source;
        const std::wstring description = TakeError(&source);
        EXPECT_EQ(source, L"Comobjs.Catalogues.1");
        EXPECT_NE(description.find(c.file), std::wstring::npos) << description.c_str();
        EXPECT_NE(description.find(c.reason), std::wstring::npos) << description.c_str();
        SysFreeString(file);
        SysFreeString(prefix);
    }
}

TEST_F(CataloguesVtable, SaveRefusesWhatTheModuleDoesNotSaveAndExistsTellsFilesFromFolders) {
    SetErrorInfo(0, nullptr);
    BSTR file = SysAllocString((std::wstring(folder_) + L"comobjs-never-written.ini").c_str());
    BSTR prefix = SysAllocString(L"^");
    EXPECT_EQ(catalogues_->Save(nullptr, file, prefix, -1), E_INVALIDARG);
    std::wstring source;
    EXPECT_NE(TakeError(&source).find(L"first argument"), std::wstring::npos);
    // The companion itself is no object the module saves.
    EXPECT_EQ(catalogues_->Save(catalogues_, file, prefix, -1), E_INVALIDARG);
    VARIANT_BOOL exists = VARIANT_TRUE;
    EXPECT_EQ(catalogues_->Exists(file, &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE);
    BSTR folder = SysAllocString(folder_);
    EXPECT_EQ(catalogues_->Exists(folder, &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(module_, self, MAX_PATH);
    BSTR dll = SysAllocString(self);
    EXPECT_EQ(catalogues_->Exists(dll, &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_TRUE);
    SysFreeString(file);
    SysFreeString(prefix);
    SysFreeString(folder);
    SysFreeString(dll);
}

TEST_F(CataloguesVtable, SaysWhichFailuresCarryErrorObjectsAndDescribesItself) {
    kit::ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(catalogues_->QueryInterface(IID_ISupportErrorInfo, support.put_void()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ICatalogues), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    UINT count = 0;
    ASSERT_EQ(catalogues_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Load"), const_cast<LPOLESTR>(L"Save"), const_cast<LPOLESTR>(L"Exists")};
    for (int i = 0; i < 3; ++i) {
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(catalogues_->GetIDsOfNames(IID_NULL, &names[i], 1, 0, &id), S_OK);
        EXPECT_EQ(id, i + 1);
    }
}

}  // namespace
