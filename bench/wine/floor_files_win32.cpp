#include "bench/floor_files.h"

#include "platform/windows_api.h"

namespace catalogue_bench {

bool ReadAll(const char* file, std::unique_ptr<char[]>& bytes, size_t& size) {
    const HANDLE handle = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length;
    bool ok = GetFileSizeEx(handle, &length) && length.QuadPart < (1LL << 31);
    if (ok) {
        size = static_cast<size_t>(length.QuadPart);
        bytes.reset(new char[size]);
        size_t done = 0;
        while (ok && done < size) {
            DWORD got = 0;
            ok = ReadFile(handle, bytes.get() + done, static_cast<DWORD>(size - done), &got, nullptr) && got > 0;
            done += got;
        }
    }
    CloseHandle(handle);
    return ok;
}

bool WriteOnce(const char* file, const std::string& out) {
    const std::string temporary = std::string(file) + ".floor-tmp";
    const HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < out.size()) {
        DWORD put = 0;
        ok = WriteFile(handle, out.data() + done, static_cast<DWORD>(out.size() - done), &put, nullptr) && put > 0;
        done += put;
    }
    ok = FlushFileBuffers(handle) && ok;
    ok = CloseHandle(handle) && ok;
    return ok && MoveFileExA(temporary.c_str(), file, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace catalogue_bench
