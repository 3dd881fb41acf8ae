// Error objects: one object answers both interfaces, and the current error
// object belongs to the thread that set it.
#include <gtest/gtest.h>

#include <thread>

#include "platform/windows_api.h"
#include "tests/platform/com_fakes.h"

namespace {

using platform_test::OleString;
using platform_test::Text;

class ErrorInfo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        IErrorInfo* stale = nullptr;
        // Reading the slot also empties it, so an error object left by an earlier test on this
        // thread cannot show up in this one. The reference comes to the caller and is released.
        GetErrorInfo(0, &stale);  // start from a clean slot
        if (stale) stale->Release();
    }
    void TearDown() override { CoUninitialize(); }

    // A new error object with `description`, as IErrorInfo.
    static IErrorInfo* Make(const OLECHAR* description) {
        // The object is filled through ICreateErrorInfo and read through IErrorInfo. The caller
        // gets one reference and must release it; the result is null if creation fails.
        ICreateErrorInfo* create = nullptr;
        EXPECT_EQ(CreateErrorInfo(&create), S_OK);
        if (!create) return nullptr;
        create->SetDescription(const_cast<LPOLESTR>(description));
        IErrorInfo* info = nullptr;
        EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
        // Only this interface's reference is given back. The object lives on through the one that
        // QueryInterface added for info.
        create->Release();
        return info;
    }

    // GetDescription gives the caller a BSTR to free. The text is copied into a string first, so
    // the tests can compare it without owning anything.
    static OleString Description(IErrorInfo* info) {
        BSTR text = nullptr;
        EXPECT_EQ(info->GetDescription(&text), S_OK);
        OleString result = Text(text);
        SysFreeString(text);
        return result;
    }
};

TEST_F(ErrorInfo, CarriesWhatWasSet) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    EXPECT_EQ(create->SetGUID(IID_IDispatch), S_OK);
    EXPECT_EQ(create->SetSource(const_cast<LPOLESTR>(OLESTR("Orvex.Collector.1"))), S_OK);
    EXPECT_EQ(create->SetDescription(const_cast<LPOLESTR>(OLESTR("Bad index"))), S_OK);
    EXPECT_EQ(create->SetHelpContext(7), S_OK);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);

    GUID guid;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, IID_IDispatch));
    BSTR source = nullptr;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(Text(source), OleString(OLESTR("Orvex.Collector.1")));
    SysFreeString(source);
    EXPECT_EQ(Description(info), OleString(OLESTR("Bad index")));
    DWORD context = 0;
    EXPECT_EQ(info->GetHelpContext(&context), S_OK);
    EXPECT_EQ(context, 7u);

    // One object: both interfaces give the same IUnknown.
    IUnknown* fromCreate = nullptr;
    IUnknown* fromInfo = nullptr;
    // COM promises a stable pointer only for IUnknown. The other interface pointers of one object
    // may differ, so identity has to be tested by asking both for IUnknown.
    create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromCreate));
    info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromInfo));
    EXPECT_EQ(fromCreate, fromInfo);
    fromCreate->Release();
    fromInfo->Release();
    info->Release();
    create->Release();
}

TEST_F(ErrorInfo, UnsetFieldsAreEmpty) {
    IErrorInfo* info = Make(OLESTR("x"));
    ASSERT_NE(info, nullptr);
    BSTR source = nullptr;
    EXPECT_EQ(info->GetSource(&source), S_OK);
    // A field that was not set still reads with S_OK. SysStringLen gives 0 for a null BSTR as well
    // as for an empty one, so either form passes.
    EXPECT_EQ(SysStringLen(source), 0u);
    SysFreeString(source);
    info->Release();
}

TEST_F(ErrorInfo, GetHandsOverAndClears) {
    IErrorInfo* info = Make(OLESTR("first"));
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    info->Release();  // the thread's slot keeps it alive

    IErrorInfo* got = nullptr;
    // The slot's reference moves to the caller, which is why one Release here is enough and a
    // second read finds nothing.
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    ASSERT_EQ(got, info);
    EXPECT_EQ(Description(got), OleString(OLESTR("first")));
    got->Release();

    got = reinterpret_cast<IErrorInfo*>(1);
    // S_FALSE is a success code, so SUCCEEDED cannot tell an empty slot from a filled one. Callers
    // must compare with S_OK or check the pointer, which is set to null.
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
    EXPECT_EQ(got, nullptr);
}

TEST_F(ErrorInfo, SetReplacesAndNullClears) {
    IErrorInfo* first = Make(OLESTR("first"));
    IErrorInfo* second = Make(OLESTR("second"));
    // The slot takes its own references, so first and second stay valid here whatever it holds.
    // That allows first to be set again further down, and both are released at the end.
    SetErrorInfo(0, first);
    SetErrorInfo(0, second);
    IErrorInfo* got = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(got, second);
    got->Release();

    SetErrorInfo(0, first);
    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
    first->Release();
    second->Release();
}

TEST_F(ErrorInfo, BelongsToTheSettingThread) {
    IErrorInfo* mine = Make(OLESTR("main"));
    SetErrorInfo(0, mine);
    // E_FAIL is a value the reads should not give, so a result that was not assigned in the thread
    // shows up as a failure.
    HRESULT otherBefore = E_FAIL, otherAfter = E_FAIL;
    OleString otherText;
    std::thread other([&] {
        CoInitialize(nullptr);
        IErrorInfo* seen = nullptr;
        // The main thread's error is already set at this point. The new thread must still find its
        // own slot empty.
        otherBefore = GetErrorInfo(0, &seen);
        if (seen) seen->Release();
        IErrorInfo* theirs = Make(OLESTR("other"));
        SetErrorInfo(0, theirs);
        theirs->Release();
        otherAfter = GetErrorInfo(0, &seen);
        if (seen) {
            otherText = Description(seen);
            seen->Release();
        }
        CoUninitialize();
    });
    // The thread writes its results into locals of this function. They may be read only after the
    // join, which also keeps those locals alive while the thread runs.
    other.join();
    EXPECT_EQ(otherBefore, S_FALSE);
    EXPECT_EQ(otherAfter, S_OK);
    EXPECT_EQ(otherText, OleString(OLESTR("other")));

    IErrorInfo* got = nullptr;
    // The other thread has set and read an error of its own in the meantime. The object of this
    // thread must still be in place.
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(got, mine);
    got->Release();
    mine->Release();
}

}  // namespace
