// Stand-in windows: a handle that owns a block of extra window bytes, enough
// for code that keeps an object pointer in a window and for its tests. There
// is no message loop; DefWindowProcA only records its call.
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/posix/boundary.h"
#include "platform/windows_api.h"

namespace {

// The handle given to callers is this object's address. The extra bytes and the user data are
// separate stores, so GWLP_USERDATA works even in a window created with 0 extra bytes.
struct TestWindow {
    std::vector<BYTE> extra;
    LONG_PTR userData = 0;
};

// Guards the set of live windows, the contents of each window and g_lastDefCall. It is not
// recursive, so code holding it must not call back into the exported functions here that lock it.
std::mutex g_mutex;
std::set<TestWindow*>& Live() {
    // Allocated once and never deleted, so the set stays usable while other static objects are
    // being destroyed at exit.
    static std::set<TestWindow*>* live = new std::set<TestWindow*>();
    return *live;
}

struct DefCall {
    ULONG count = 0;
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
} g_lastDefCall;

// The window behind `hWnd`, or null with ERROR_INVALID_WINDOW_HANDLE; call with g_mutex held.
TestWindow* Lookup(HWND hWnd) {
    auto* window = reinterpret_cast<TestWindow*>(hWnd);
    // The pointer is only compared with the live set, not dereferenced, so a null, made-up or
    // already destroyed handle can be tested this way.
    if (!Live().count(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window;
}

// The `size` bytes at byte offset `index`, or null with ERROR_INVALID_INDEX.
BYTE* Slot(TestWindow* window, INT index, size_t size) {
    // The sign test comes first because a negative index would turn into a huge size_t. With 8
    // extra bytes and a size of 8, index 0 fits, but index 1 needs 9 bytes and is refused.
    if (index < 0 || size_t(index) + size > window->extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return nullptr;
    }
    return window->extra.data() + index;
}

}  // namespace

HWND PlatformCreateTestWindow(INT extraBytes) {
    return complat::GuardWin32(HWND(nullptr), [&]() -> HWND {
        if (extraBytes < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto* window = new TestWindow();
        window->extra.assign(size_t(extraBytes), 0);
        std::lock_guard<std::mutex> lock(g_mutex);
        try {
            Live().insert(window);
        } catch (...) {
            // Until the insert succeeds nothing else owns the window, so it is freed here before
            // the exception goes on to GuardWin32.
            delete window;
            throw;
        }
        return reinterpret_cast<HWND>(window);
    });
}

void PlatformDestroyTestWindow(HWND hWnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto* window = reinterpret_cast<TestWindow*>(hWnd);
    // erase returns 0 for an unknown handle, so null or a second destroy does nothing.
    if (Live().erase(window)) delete window;
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, INT nIndex, LONG_PTR dwNewLong) {
    std::lock_guard<std::mutex> lock(g_mutex);
    TestWindow* window = Lookup(hWnd);
    if (!window) return 0;
    if (nIndex == GWLP_USERDATA) {
        LONG_PTR old = window->userData;
        window->userData = dwNewLong;
        return old;
    }
    BYTE* slot = Slot(window, nIndex, sizeof(LONG_PTR));
    if (!slot) return 0;
    LONG_PTR old;
    // Offsets need not be aligned for LONG_PTR, so the value is copied bytewise rather than read
    // through a cast pointer.
    std::memcpy(&old, slot, sizeof old);
    std::memcpy(slot, &dwNewLong, sizeof dwNewLong);
    // A previous value of 0 is not an error; callers tell by the last error.
    SetLastError(ERROR_SUCCESS);
    return old;
}

LONG_PTR GetWindowLongPtrA(HWND hWnd, INT nIndex) {
    std::lock_guard<std::mutex> lock(g_mutex);
    TestWindow* window = Lookup(hWnd);
    if (!window) return 0;
    if (nIndex == GWLP_USERDATA) return window->userData;
    BYTE* slot = Slot(window, nIndex, sizeof(LONG_PTR));
    if (!slot) return 0;
    LONG_PTR value;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

LONG GetWindowLongA(HWND hWnd, INT nIndex) {
    std::lock_guard<std::mutex> lock(g_mutex);
    TestWindow* window = Lookup(hWnd);
    if (!window) return 0;
    // Keeps the low 32 bits: user data 0x100000002 comes back as 2.
    if (nIndex == GWLP_USERDATA) return LONG(window->userData);
    // Needs just sizeof(LONG) bytes, so index 4 of 8 extra bytes is valid here, though a 64-bit
    // LONG_PTR read there fails.
    BYTE* slot = Slot(window, nIndex, sizeof(LONG));
    if (!slot) return 0;
    LONG value;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

// The handle is recorded without a lookup, so any value is accepted.
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_lastDefCall.count;
    g_lastDefCall.hwnd = hWnd;
    g_lastDefCall.msg = Msg;
    g_lastDefCall.wParam = wParam;
    g_lastDefCall.lParam = lParam;
    return 0;
}

ULONG PlatformLastDefWindowProcCall(HWND* hWnd, UINT* Msg, WPARAM* wParam, LPARAM* lParam) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Before the first recorded call the out-pointers are left untouched and the result is 0.
    if (g_lastDefCall.count) {
        if (hWnd) *hWnd = g_lastDefCall.hwnd;
        if (Msg) *Msg = g_lastDefCall.msg;
        if (wParam) *wParam = g_lastDefCall.wParam;
        if (lParam) *lParam = g_lastDefCall.lParam;
    }
    return g_lastDefCall.count;
}
