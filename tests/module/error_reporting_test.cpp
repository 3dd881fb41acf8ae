// The error object that ReportComError publishes for the calling thread.
#include <gtest/gtest.h>

#include <string>

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"
#include "support/error_reporting.h"
#include "support/narrow_text.h"
#include "tests/common/wide.h"

namespace {

using comobjs::ReportComError;
using testing_support::FromBstr;
using testing_support::W;
using testing_support::WString;

// A class of this test's own with a ProgID in the registry.
const CLSID kRegisteredClass = {0x5e1f0001, 0x7a2b, 0x4c3d, {0x9e, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
// The registry form of the class ID above. The two must be changed together, or the ProgID would
// be registered for another class.
const char kRegisteredText[] = "{5E1F0001-7A2B-4C3D-9E10-112233445566}";
const CLSID kUnregisteredClass = {0x5e1f0002, 0x7a2b, 0x4c3d, {0x9e, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};

// Plain copies of the error object's fields, so a test can inspect them after the object has been
// released.
struct Published {
    bool present = false;
    GUID guid{};
    std::string source;
    bool hasSource = false;
    std::string description;
};

// GetErrorInfo removes the object from the thread, so each published error can be taken once and a
// second call finds nothing. The present flag stays false in that case. The BSTRs handed out
// belong to the caller and are freed here.
Published Take() {
    Published p;
    kit::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return p;
    p.present = true;
    info->GetGUID(&p.guid);
    BSTR s = nullptr;
    info->GetSource(&s);
    // Null and zero-length sources both count as unset.
    p.hasSource = s != nullptr && SysStringLen(s) > 0;
    p.source = comobjs::ToNarrow(s);
    SysFreeString(s);
    BSTR d = nullptr;
    info->GetDescription(&d);
    p.description = comobjs::ToNarrow(d);
    SysFreeString(d);
    return p;
}

class ErrorReportingTest : public ::testing::Test {
protected:
    // Runs once for the suite. RegCreateKeyExW also creates the missing parent key, and the ProgID
    // goes into the key's unnamed default value.
    static void SetUpTestSuite() {
        WString key = W("CLSID\\") + W(kRegisteredText) + W("\\ProgID");
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(key.c_str()), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        WString value = W("Test.Reporter.1");
        // The size is in bytes and includes the terminating NUL: 15 characters make 16 units, or
        // 32 bytes with a 2-byte OLECHAR.
        RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(OLECHAR)));
        RegCloseKey(h);
    }
    // The ProgID key goes first, as RegDeleteKeyW refuses a key that still has subkeys.
    static void TearDownTestSuite() {
        WString key = W("CLSID\\") + W(kRegisteredText);
        RegDeleteKeyW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>((key + W("\\ProgID")).c_str()));
        RegDeleteKeyW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(key.c_str()));
    }
    // Clears the thread's error object, so that one left by an earlier test is not mistaken for a
    // new report.
    void SetUp() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorReportingTest, DescriptionPiecesFollowTheFormat) {
    struct Case {
        const char* message;
        HRESULT hr;
        const char* source;
        LONG line;
        const char* stamp;
        const char* expected;
    };
    // The location parts depend on each other. Without a source the line and stamp are dropped
    // too, and a line of zero drops the stamp as well, while -5 is printed like any other number.
    // A missing source or stamp leaves a trailing space. A code of 0 is still reported when there
    // is a message.
    const Case cases[] = {
        {"Bad index", E_POINTER, ".\\Collector", 204, "Fri Jan 25 16:16:35 2002",
         "Bad index [0x80004003] .\\Collector:204 Fri Jan 25 16:16:35 2002"},
        {"Bad index", E_POINTER, ".\\Collector", 0, "Fri Jan 25 16:16:35 2002", "Bad index [0x80004003] .\\Collector"},
        {"Bad index", E_POINTER, nullptr, 204, "Fri Jan 25 16:16:35 2002", "Bad index [0x80004003] "},
        {"Zero", 0, nullptr, 0, nullptr, "Zero [0x00000000] "},
        {"Neg", E_FAIL, "src", -5, "stamp", "Neg [0x80004005] src:-5 stamp"},
        {"NoStamp", E_FAIL, "src", 7, nullptr, "NoStamp [0x80004005] src:7 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ReportComError(c.message, c.hr, kRegisteredClass, IID_DIOrvexCollector, c.source, c.line, c.stamp);
        Published p = Take();
        ASSERT_TRUE(p.present);
        EXPECT_EQ(p.description, c.expected);
        // The GUID names the interface passed in, while the source is the ProgID found through the
        // class ID.
        EXPECT_TRUE(IsEqualGUID(p.guid, IID_DIOrvexCollector));
        EXPECT_EQ(p.source, "Test.Reporter.1");
    }
}

TEST_F(ErrorReportingTest, EmptyMessagePublishesNothingAndKeepsEarlierInfo) {
    ReportComError("earlier", E_FAIL, kRegisteredClass, IID_DIOrvexCollector, nullptr, 0, nullptr);
    kit::ComPtr<IErrorInfo> before;
    ASSERT_EQ(GetErrorInfo(0, before.put()), S_OK);
    // Reading the object took it off the thread, so it is put back for the next report to leave in
    // place.
    ASSERT_EQ(SetErrorInfo(0, before.get()), S_OK);

    // An empty message suppresses the report. It differs from a null one, which asks for the
    // system's text.
    ReportComError("", E_POINTER, kRegisteredClass, IID_DIOrvexCollector, ".\\Collector", 463, "stamp");
    kit::ComPtr<IErrorInfo> after;
    ASSERT_EQ(GetErrorInfo(0, after.put()), S_OK);
    EXPECT_EQ(after.get(), before.get());
}

TEST_F(ErrorReportingTest, InterfaceCodesHaveNoSystemText) {
    // Codes of FACILITY_ITF are defined by each interface, so the system has no text for
    // 0x80040200, and without a message nothing is left to publish.
    ReportComError(nullptr, MAKE_HRESULT(1, FACILITY_ITF, 0x200), kRegisteredClass, IID_DIOrvexCollector, "s", 1, "t");
    EXPECT_FALSE(Take().present);
}

// The system's own text for a code, as FormatMessageA gives it ("" when none).
std::string SystemText(HRESULT hr) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores a pointer to its own buffer, which
    // is why the address of the pointer is passed as text and LocalFree is needed afterwards.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string out = (n && text) ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    return out;
}

// Which codes have a text depends on the platform, so the expectation is worked out for each code
// at run time.
TEST_F(ErrorReportingTest, NoMessageTakesTheSystemText) {
    for (HRESULT hr : {E_POINTER, E_INVALIDARG, E_OUTOFMEMORY, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)}) {
        SCOPED_TRACE(hr);
        ReportComError(nullptr, hr, kRegisteredClass, IID_DIOrvexCollector, ".\\Collector", 204, "stamp");
        Published p = Take();
        const std::string text = SystemText(hr);
        if (text.empty()) {
            // No system text for the code: nothing is reported.
            EXPECT_FALSE(p.present);
            continue;
        }
        ASSERT_TRUE(p.present);
        // The text is used as it comes, line break included.
        EXPECT_EQ(p.description, text + comobjs::FormatErrorLocation(hr, ".\\Collector", 204, "stamp"));
    }
    // Without this, the loop could pass by taking the empty branch for each code.
    EXPECT_NE(SystemText(E_INVALIDARG), "") << "the platform has texts for common codes";
}

TEST_F(ErrorReportingTest, UnregisteredClassLeavesSourceUnset) {
    // A class without a ProgID does not stop the report: description and interface GUID are still
    // published.
    ReportComError("x", E_FAIL, kUnregisteredClass, IID_DIOrvexComObjInit, nullptr, 0, nullptr);
    Published p = Take();
    ASSERT_TRUE(p.present);
    EXPECT_FALSE(p.hasSource);
    EXPECT_TRUE(IsEqualGUID(p.guid, IID_DIOrvexComObjInit));
    EXPECT_EQ(p.description, "x [0x80004005] ");
}

}  // namespace
