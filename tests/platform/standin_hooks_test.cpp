// What only the stand-in run time can show: its allocation counters stay
// balanced through the operations that hand out strings and buffers, and its
// fixed choices (code-unit order, no best-fit mapping).
#include <gtest/gtest.h>

#include <thread>

#include "platform/windows_api.h"
#include "tests/platform/com_fakes.h"

namespace {

TEST(BstrLiveCount, FollowsAllocationsAndFrees) {
    // The counter covers the whole process, so each check compares with the count at the start
    // rather than with zero.
    LONG base = PlatformBstrLiveCount();
    BSTR a = SysAllocString(u"a");
    // Three bytes make an odd length, one and a half units, which a byte string may have.
    BSTR b = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(PlatformBstrLiveCount(), base + 2);
    // The old string is freed and a new one takes its place in a, so the count stays at two.
    ASSERT_TRUE(SysReAllocString(&a, u"longer text"));
    EXPECT_EQ(PlatformBstrLiveCount(), base + 2);
    BSTR joined = nullptr;
    // Builds a third string and leaves both inputs to their owner, hence three frees below.
    VarBstrCat(a, b, &joined);
    EXPECT_EQ(PlatformBstrLiveCount(), base + 3);
    SysFreeString(joined);
    SysFreeString(a);
    SysFreeString(b);
    EXPECT_EQ(PlatformBstrLiveCount(), base);
}

TEST(BstrLiveCount, BalancedThroughVariantsAndErrorObjects) {
    LONG base = PlatformBstrLiveCount();
    {
        // dst and num are initialised because the calls below clear their target before filling
        // it. src gets its type and value by hand instead.
        VARIANT src, dst, num;
        VariantInit(&dst);
        VariantInit(&num);
        src.vt = VT_BSTR;
        src.bstrVal = SysAllocString(u"12");
        VariantCopy(&dst, &src);
        // The chain runs "12" to 12 to "12" to 12.0. Each step that writes dst must first free the
        // string dst holds.
        VariantChangeType(&num, &dst, 0, VT_I4);
        VariantChangeType(&dst, &num, 0, VT_BSTR);
        // Source and target are the same variant: the string must be read before it is freed, and
        // must not be left behind once the double replaces it.
        VariantChangeType(&dst, &dst, 0, VT_R8);
        VariantClear(&src);
        VariantClear(&dst);
        VariantClear(&num);
    }
    {
        ICreateErrorInfo* create = nullptr;
        ASSERT_EQ(CreateErrorInfo(&create), S_OK);
        create->SetDescription(const_cast<LPOLESTR>(u"one"));
        // The second description must free the first one, or the count at the end is one too high.
        create->SetDescription(const_cast<LPOLESTR>(u"two"));
        create->SetSource(const_cast<LPOLESTR>(u"src"));
        IErrorInfo* info = nullptr;
        // A second reference to the same object, so both pointers need their own Release before
        // its strings go.
        create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
        BSTR text = nullptr;
        // The caller owns the returned string and must free it apart from the object.
        info->GetDescription(&text);
        SysFreeString(text);
        info->Release();
        create->Release();
    }
    EXPECT_EQ(PlatformBstrLiveCount(), base);
}

TEST(BstrLiveCount, ErrorObjectLeftOnAThreadIsReleasedWhenItEnds) {
    LONG base = PlatformBstrLiveCount();
    std::thread worker([] {
        ICreateErrorInfo* create = nullptr;
        ASSERT_EQ(CreateErrorInfo(&create), S_OK);
        create->SetDescription(const_cast<LPOLESTR>(u"left behind"));
        IErrorInfo* info = nullptr;
        create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
        // The thread's error slot takes its own reference. After the two releases below, that slot
        // alone keeps the object and its description alive.
        SetErrorInfo(0, info);
        info->Release();
        create->Release();
    });
    // The count is read only after the join, when the ending thread has cleaned up what it held.
    worker.join();
    EXPECT_EQ(PlatformBstrLiveCount(), base);
}

TEST(ClassRegistrations, AreSeenByEveryThread) {
    const CLSID clsid = {0x5A1C0DE1, 0x7E57, 0x4C0B, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};
    platform_test::CountingFactory factory;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // Starts as a failure, so a worker that never reached the call cannot pass. The worker writes
    // it and this thread reads it after the join, so no lock is needed.
    HRESULT created = E_FAIL;
    std::thread worker([&] {
        CoInitialize(nullptr);
        IUnknown* object = nullptr;
        created = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (object) object->Release();
        CoUninitialize();
    });
    worker.join();
    EXPECT_EQ(created, S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    CoUninitialize();
}

TEST(ComInitialisation, MultithreadedApartmentServesUninitialisedThreads) {
    // Both start with values the checks reject, so a thread that did not get as far as its call is
    // noticed.
    HRESULT init = E_FAIL, hr = S_OK;
    std::thread member([&] {
        init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // This thread never initialises COM itself. It is served because the member thread keeps
        // the multithreaded apartment alive meanwhile.
        std::thread outsider([&] {
            const CLSID none = {0x5A1C0DE1, 0x7E57, 0x4C0B, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}};
            IUnknown* object = nullptr;
            hr = CoCreateInstance(none, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
        });
        // The join must come before CoUninitialize, or the apartment could end while the outsider
        // is still calling.
        outsider.join();
        CoUninitialize();
    });
    member.join();
    EXPECT_EQ(init, S_OK);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);  // not CO_E_NOTINITIALIZED
}

TEST(LocalLiveCount, FormatMessageBufferIsALocalBlock) {
    LONG base = PlatformLocalLiveCount();
    LPSTR buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast. The function allocates the block, and the caller frees it with LocalFree.
    ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, DWORD(E_POINTER), 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr),
              0u);
    EXPECT_EQ(PlatformLocalLiveCount(), base + 1);
    // LocalFree returns null when it succeeds and the handle when it fails.
    EXPECT_EQ(LocalFree(buffer), nullptr);
    EXPECT_EQ(PlatformLocalLiveCount(), base);
    // LPTR asks for fixed memory filled with zeros, so the pointer can be used directly and each
    // byte must read 0.
    void* zeroed = LocalAlloc(LPTR, 16);
    ASSERT_NE(zeroed, nullptr);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(static_cast<unsigned char*>(zeroed)[k], 0);
    LocalFree(zeroed);
    EXPECT_EQ(PlatformLocalLiveCount(), base);
}

TEST(FormatMessage, OtherLanguagesHaveNoText) {
    LPSTR buffer = nullptr;
    // Cleared so that the error read below can only come from this call.
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, DWORD(E_FAIL),
                             MAKELANGID(0x07, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_LANG_NOT_FOUND));
}

TEST(VarBstrCmp, EqualOnlyWhenTheSameText) {
    // Windows' locale rules may call texts that differ in ignorable
    // characters equal; here names are equal only when they are the same.
    struct Case {
        const char16_t* left;
        const char16_t* right;
        ULONG flags;
        HRESULT expected;
    } cases[] = {
        {u"a-b", u"ab", 0, VARCMP_GT},
        {u"ab", u"a'b", 0, VARCMP_LT},
        {u"a\x0001b", u"ab", 0, VARCMP_LT},
        {u"A-b", u"a-B", NORM_IGNORECASE, VARCMP_EQ},
        {u"\u0416", u"\u0436", NORM_IGNORECASE, VARCMP_EQ},
        {u"\u0416", u"\u0436", 0, VARCMP_GT},
    };
    // Plain code-unit order would fail the first two rows: '-' is 0x2D and 'b' is 0x62, yet "a-b"
    // must come after "ab". Likewise U+0416, the capital of U+0436, sorts after it despite its
    // lower number, and equals it only when case is ignored.
    for (const Case& c : cases) {
        BSTR left = SysAllocString(c.left);
        BSTR right = SysAllocString(c.right);
        EXPECT_EQ(VarBstrCmp(left, right, LOCALE_USER_DEFAULT, c.flags), c.expected) << (&c - cases);
        SysFreeString(left);
        SysFreeString(right);
    }
}

TEST(CodePage, NoBestFitMapping) {
    // Windows may map these to "A" and "-"; here every character outside
    // Windows-1252 becomes the default character.
    const char16_t text[] = {0x0100, 0x2212, 0};
    char out[4];
    BOOL usedDefault = FALSE;
    // A length of -1 means the text runs to its terminator, which is then converted and counted
    // too: two question marks and the terminator make 3.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 4, nullptr, &usedDefault), 3);
    EXPECT_STREQ(out, "??");
    EXPECT_TRUE(usedDefault);
}

TEST(CodePage, Utf8HasNoDefaultCharacter) {
    // As Windows documents it; Wine accepts the argument.
    BOOL usedDefault;
    char narrow[4];
    SetLastError(0);
    // Everything but the last argument is valid here, and the second call differs only in passing
    // a default character instead, so each refusal has a single cause.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // Cleared again, so the second check cannot pass on the error left by the first call.
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Bstr, ReallocRefusesNullTarget) {
    // Wine's oleaut32 dereferences the null pointer; the stand-in refuses.
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
    EXPECT_FALSE(SysReAllocStringLen(nullptr, u"x", 1));
}

TEST(VariantClear, VariantByValueIsNoValidType) {
    VARIANT v;
    v.vt = VT_VARIANT;  // only meaningful by reference
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

TEST(VariantCopy, NullBstrStaysNull) {
    VARIANT src, dst;
    // VariantCopy clears its target first, so dst must hold a valid type before the call.
    VariantInit(&dst);
    src.vt = VT_BSTR;
    // A null BSTR counts as an empty string, but the copy must not turn it into an allocated one.
    src.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.bstrVal, nullptr);
}

TEST(ErrorInfo, NewObjectHasTheNullGuid) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    // Left unset on purpose: the null GUID found below must have been written by GetGUID.
    GUID guid;
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, GUID_NULL));
    info->Release();
    create->Release();
}

TEST(VariantChangeType, DatesHaveNoTextForm) {
    VARIANT src, dst;
    VariantInit(&dst);
    src.vt = VT_DATE;
    // A date is stored as a double counting days, and .5 is noon. The half is exact in binary, so
    // the result can be compared with EXPECT_EQ.
    src.date = 37281.5;
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    // Only the text form is refused. As a number the same double passes through unchanged, and dst
    // is still usable after the failed call.
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_R8), S_OK);
    EXPECT_EQ(dst.dblVal, 37281.5);
}

}  // namespace
