// COMWndProc hands a window's messages to the handler stored in its extra
// bytes, or to the default procedure when there is none.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/loaded_module.h"
#include "tests/common/test_window.h"

namespace {

using testing_support::CreateTestWindow;
using testing_support::DestroyTestWindow;
using testing_support::kWindowProcExports;
using testing_support::LoadedModule;

using WndProc = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

// A handler that lives on the test's stack, keeps the arguments of its latest call and answers
// with a result the test can recognise. Its reference count is a bare number starting at 1 and
// frees nothing, so the test can read it after the call.
class RecordingHandler : public IWindowMessageHandler {
public:
    // Refuses every interface, so forwarding works only if the stored pointer is used as it is.
    STDMETHOD(QueryInterface)(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(HandleWindowMessage)(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* result) override {
        hwnd = h;
        message = m;
        wParam = w;
        lParam = l;
        ++calls;
        *result = 1234;
        return E_FAIL;  // ignored by the caller
    }
    ULONG refs = 1;
    int calls = 0;
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

TEST(WindowProcTest, ForwardsToHandlerOrDefaultProcedure) {
    LoadedModule& module = LoadedModule::Get();
    ASSERT_TRUE(module.loaded());
    for (const char* name : kWindowProcExports) {
        SCOPED_TRACE(name);
        auto proc = module.Export<WndProc>(name);
        ASSERT_NE(proc, nullptr);
        HWND hwnd = CreateTestWindow();
        ASSERT_NE(hwnd, nullptr);

        // No handler: exactly the default procedure.
        const UINT probe = 0x000E;  // WM_GETTEXTLENGTH
        // The probe changes nothing in the window, so asking through the export and asking
        // directly can be compared.
        EXPECT_EQ(proc(hwnd, probe, 0, 0), DefWindowProcA(hwnd, probe, 0, 0));

        RecordingHandler handler;
        // Cast to the interface before the integer, because the slot holds an interface pointer
        // and a derived pointer need not have the same value.
        SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(static_cast<IWindowMessageHandler*>(&handler)));
        // 1234 comes from *result although the handler returns E_FAIL.
        EXPECT_EQ(proc(hwnd, 0x0400, 7, 9), 1234);
        EXPECT_EQ(handler.calls, 1);
        EXPECT_EQ(handler.hwnd, hwnd);
        EXPECT_EQ(handler.message, 0x0400u);
        EXPECT_EQ(handler.wParam, 7u);
        EXPECT_EQ(handler.lParam, 9);
        EXPECT_EQ(handler.refs, 1u) << "the call takes no reference";
        // Emptied before the window goes, so messages sent during destruction cannot reach the
        // local handler.
        SetWindowLongPtrA(hwnd, 0, 0);
        DestroyTestWindow(hwnd);
    }
}

TEST(WindowProcTest, PlainNameIsNotExportedOnWindows) {
    LoadedModule& module = LoadedModule::Get();
    ASSERT_TRUE(module.loaded());
    // Where the first export is COMWndProc itself, finding it is right and nothing is checked.
    const bool decorated = std::string(kWindowProcExports[0]) != "COMWndProc";
    if (decorated) {
        EXPECT_EQ(module.Export<WndProc>("COMWndProc"), nullptr);
    }
}

}  // namespace
