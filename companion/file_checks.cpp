#include "companion/file_checks.h"

#include <cstdio>
#include <vector>

namespace companion {

std::wstring FullPath(const wchar_t* name) {
    if (!name || !*name) return std::wstring();
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFullPathNameW(name, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return std::wstring();
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
}

FileCheck CheckReadable(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {FileState::Missing, error};
        if (error == ERROR_PATH_NOT_FOUND) return {FileState::NoFolder, error};
        return {FileState::Unreadable, error};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {FileState::Folder, 0};
    // Others may go on writing and renaming it; a file held without sharing
    // fails here, as it would fail the module's read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {FileState::Unreadable, GetLastError()};
    char first = 0;
    DWORD got = 0;
    const BOOL read = ReadFile(file, &first, 1, &got, nullptr);
    const DWORD error = read ? 0 : GetLastError();
    CloseHandle(file);
    if (!read) return {FileState::Unreadable, error};
    return {FileState::Readable, 0};
}

bool FileExists(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ParentFolderExists(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return true;
    std::wstring folder = path.substr(0, slash);
    // "C:" alone is the drive's current folder; the root is meant.
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
    if (folder.empty()) return true;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ReasonText(HRESULT hr) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason;
    if (n > 0 && text) reason.assign(text, n);
    if (text) LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ' ||
                               reason.back() == L'.')) {
        reason.pop_back();
    }
    wchar_t number[16];
    std::swprintf(number, 16, L"0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    if (reason.empty()) return std::wstring(L"error ") + number;
    return reason + L" (" + number + L")";
}

}  // namespace companion
