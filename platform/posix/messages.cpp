// The system's message texts (English, as Windows words them) for the result
// codes this project meets. Codes of FACILITY_WIN32 share the Win32 text.
// Inserts and line-width control are not interpreted: no text here has
// inserts that a caller could fill.
#include <cstring>

#include "platform/windows_api.h"

namespace {

// Looks up the text for a result code and hands it out as FormatMessageA does. The call checks its
// flags and language, then TextOf searches the HRESULT table and after it the Win32 table, and the
// text is copied to the caller's buffer or to a new LocalAlloc block. Each failure goes through
// Fail, which sets the last error and yields the 0 that the caller returns.
struct Message {
    DWORD id;
    const char* text;
};

// Searched from front to back, so the order does not matter but an id must appear once. The
// closing line break is part of the text and counts in the returned length.
constexpr Message kWin32[] = {
    {0, "The operation completed successfully.\r\n"},
    {1, "Incorrect function.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {3, "The system cannot find the path specified.\r\n"},
    {4, "The system cannot open the file.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough memory resources are available to process this command.\r\n"},
    {14, "Not enough memory resources are available to complete this operation.\r\n"},
    {29, "The system cannot write to the specified device.\r\n"},
    {32, "The process cannot access the file because it is being used by another process.\r\n"},
    {39, "The disk is full.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {112, "There is not enough space on the disk.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {126, "The specified module could not be found.\r\n"},
    {127, "The specified procedure could not be found.\r\n"},
    {206, "The filename or extension is too long.\r\n"},
    {234, "More data is available.\r\n"},
    {259, "No more data is available.\r\n"},
    {1814, "The specified resource name cannot be found in the image file.\r\n"},
};

// Ids are full 32-bit codes. An entry here wins over the Win32 table, because TextOf searches this
// one first.
constexpr Message kHresult[] = {
    {0x80004001, "Not implemented\r\n"},
    {0x80004002, "No such interface supported\r\n"},
    {0x80004003, "Invalid pointer\r\n"},
    {0x80004004, "Operation aborted\r\n"},
    {0x80004005, "Unspecified error\r\n"},
    {0x8000FFFF, "Catastrophic failure\r\n"},
    {0x80040110, "Class does not support aggregation (or class object is remote)\r\n"},
    {0x80040111, "ClassFactory cannot supply requested class\r\n"},
    {0x80040154, "Class not registered\r\n"},
    {0x800401F0, "CoInitialize has not been called.\r\n"},
    {0x800401F3, "Invalid class string\r\n"},
    {0x80020003, "Member not found.\r\n"},
    {0x80020004, "Parameter not found.\r\n"},
    {0x80020005, "Type mismatch.\r\n"},
    {0x80020006, "Unknown name.\r\n"},
    {0x80020007, "No named arguments.\r\n"},
    {0x80020008, "Bad variable type.\r\n"},
    {0x80020009, "Exception occurred.\r\n"},
    {0x8002000A, "Out of present range.\r\n"},
    {0x8002000B, "Invalid index.\r\n"},
    {0x8002000E, "Invalid number of parameters.\r\n"},
    {0x8002000F, "Parameter not optional.\r\n"},
    {0x8002802B, "Element not found.\r\n"},
    {0x8002801D, "Library not registered.\r\n"},
    {0x80029C4A, "Error loading type library/DLL.\r\n"},
};

// The table size is deduced from the array, so a new entry needs no count to be changed.
template <size_t N>
const char* Find(const Message (&table)[N], DWORD id) {
    for (const Message& m : table) {
        if (m.id == id) return m.text;
    }
    return nullptr;
}

const char* TextOf(DWORD id) {
    if (const char* text = Find(kHresult, id)) return text;
    // 0x80070005 has the upper half 0x8007, so its lower half 5 is looked up and gives the same
    // text as plain code 5. A code with another upper half is searched whole and usually ends as
    // null.
    if ((id & 0xFFFF0000u) == 0x80070000u) return Find(kWin32, id & 0xFFFF);
    return Find(kWin32, id);
}

// The texts are English; a request for another language has no text.
bool IsEnglishOrNeutral(DWORD languageId) {
    // The low 10 bits hold the primary language and the rest the sublanguage. 0x0409 gives 9,
    // English, and passes; 0x0407 gives 7 and is refused.
    WORD primary = WORD(languageId & 0x3FF);
    return languageId <= 0xFFFF && (primary == LANG_NEUTRAL || primary == LANG_ENGLISH);
}

DWORD Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, void* Arguments) {
    // lpBuffer is needed in both modes: it is either the buffer itself or the place that receives
    // the new block's address.
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & FORMAT_MESSAGE_FROM_STRING) || !lpBuffer)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!IsEnglishOrNeutral(dwLanguageId)) return Fail(ERROR_RESOURCE_LANG_NOT_FOUND);
    const char* text = TextOf(dwMessageId);
    if (!text) return Fail(ERROR_MR_MID_NOT_FOUND);
    size_t len = std::strlen(text);
    // For "Access is denied." with its line break, len is 19. An nSize of 0 allocates 20 bytes and
    // an nSize of 256 allocates 256. The caller owns the block and frees it with LocalFree.
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // lpBuffer is really an LPSTR* that receives a LocalAlloc'd block of at least nSize bytes.
        size_t bytes = len + 1 > nSize ? len + 1 : nSize;
        auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, bytes));
        if (!block) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        std::memcpy(block, text, len + 1);
        *reinterpret_cast<LPSTR*>(lpBuffer) = block;
        return DWORD(len);
    }
    // The terminator needs room too: a text of 19 characters fails with nSize 19 and fits with 20.
    // Nothing is written on failure, and the length returned leaves the terminator out.
    if (nSize < len + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpBuffer, text, len + 1);
    return DWORD(len);
}
