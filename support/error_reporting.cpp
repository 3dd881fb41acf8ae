/*
 * Turns an HRESULT into the calling thread's COM error information. ReportComError picks the
 * message, given or from the system, appends what FormatErrorLocation makes of code and source
 * position, and passes the result to PublishErrorInfo.
 */
#include "support/error_reporting.h"

#include <cstdio>

#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/hresult.h"
#include "support/narrow_text.h"

namespace comobjs {

std::string FormatErrorLocation(HRESULT hr, const char* source, LONG line, const char* timestamp) {
    // The longest pieces fit: the code takes 14 characters and ":-2147483648 " 13, each plus the
    // NUL.
    char piece[20];
    std::snprintf(piece, sizeof(piece), " [0x%08X] ", static_cast<unsigned>(hr));
    std::string out = piece;
    if (source) {
        out += source;
        if (line != 0) {
            std::snprintf(piece, sizeof(piece), ":%d ", static_cast<int>(line));
            out += piece;
            if (timestamp) out += timestamp;
        }
    }
    return out;
}

HRESULT PublishErrorInfo(REFCLSID clsid, const std::string& description, REFIID iid) noexcept {
    return kit::Guard([&]() -> HRESULT {
        kit::ComPtr<ICreateErrorInfo> create;
        HRESULT hr = CreateErrorInfo(create.put());
        if (FAILED(hr)) return hr;
        create->SetGUID(iid);
        LPOLESTR progId = nullptr;
        // A class without a ProgID is still reported, just with no source set.
        if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId) {
            create->SetSource(progId);
            CoTaskMemFree(progId);
        }
        kit::UniqueBstr wide = kit::UniqueBstr::attach(ToWideBstr(description));
        // Null counts as lack of memory only when there was text to convert.
        if (!wide && !description.empty()) return E_OUTOFMEMORY;
        create->SetDescription(wide.get());
        kit::ComPtr<IErrorInfo> info = create.try_query<IErrorInfo>();
        if (!info) return E_NOINTERFACE;
        return SetErrorInfo(0, info.get());
    });
}

void ReportComError(const char* message, HRESULT hr, REFCLSID clsid, REFIID iid, const char* source, LONG line,
                    const char* timestamp) noexcept {
    // An empty message asks for no report at all, while a null one asks for the system's text.
    if (message && *message == '\0') return;
    char* systemText = nullptr;
    if (!message) {
        // Interface-specific codes have no system text.
        if (HRESULT_FACILITY(hr) == FACILITY_ITF) return;
        // No insert arguments are passed, so placeholders in the system text must stay unexpanded.
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                     FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                 reinterpret_cast<LPSTR>(&systemText), 0, nullptr);
        if (n == 0 || !systemText || *systemText == '\0') {
            if (systemText) LocalFree(systemText);
            return;
        }
        message = systemText;
    }
    // No memory for the message itself: the error information stays as it was.
    kit::Guard([&] {
        std::string description = message;
        // A piece that cannot be appended is left out.
        kit::Guard([&] {
            description += FormatErrorLocation(hr, source, line, timestamp);
            return S_OK;
        });
        return PublishErrorInfo(clsid, description, iid);
    });
    // `message` may point into this buffer, so it is freed only after the description has copied
    // it.
    if (systemText) LocalFree(systemText);
}

}  // namespace comobjs
