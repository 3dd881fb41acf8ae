// What a freshness check of a file costs under Wine: platform::GetFileStamp
// (the name's attributes, no handle) against a stamp by handle (open, ask,
// close), as it was taken before. A reader checking the second way in a loop
// holds the file open for nearly all of it, and where the system cannot
// rename over an open file, a replace then finds almost no moment to.
//
//   file_stamp_bench.exe FOLDER [CHECKS]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_stamp.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d, long n) {
    return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: file_stamp_bench FOLDER [CHECKS]\n");
        return 2;
    }
    const long checks = argc > 2 ? std::atol(argv[2]) : 5000;
    const std::string path = std::string(argv[1]) + "\\stamped.ini";
    const HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot create %s: error %lu\n", path.c_str(), GetLastError());
        return 1;
    }
    DWORD n = 0;
    WriteFile(f, "[s]\r\nk=1\r\n", 10, &n, nullptr);
    CloseHandle(f);

    uint64_t sink = 0;
    auto start = Clock::now();
    for (long i = 0; i < checks; ++i) sink += platform::GetFileStamp(path.c_str()).size;
    const double byName = Microseconds(Clock::now() - start, checks);

    start = Clock::now();
    for (long i = 0; i < checks; ++i) {
        const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info;
        if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info)) sink += info.nFileSizeLow;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    const double byHandle = Microseconds(Clock::now() - start, checks);
    DeleteFileA(path.c_str());
    std::printf("%ld checks of one file\n", checks);
    std::printf("  GetFileStamp (attributes, no handle) %8.1f us\n", byName);
    std::printf("  stamp by handle (open, ask, close)   %8.1f us  (%.0fx)\n", byHandle, byHandle / byName);
    return sink == 0 ? 1 : 0;
}
