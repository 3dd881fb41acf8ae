// Why the Windows file-system layer renames with MoveFileExW instead of
// calling ReplaceFileW: a second thread looks for the file while the first
// replaces it again and again, once each way, and counts the looks that
// found no file at all.
//
//   replace_file_probe.exe FOLDER [ROUNDS]
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bool WriteNew(const std::wstring& path, const char* text) {
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    WriteFile(f, text, static_cast<DWORD>(strlen(text)), &n, nullptr);
    CloseHandle(f);
    return true;
}

struct Tally {
    long looks = 0, missing = 0, failed = 0;
};

Tally Run(const std::wstring& target, const std::wstring& scratch, int rounds, bool replaceFile) {
    WriteNew(target, "[s]\r\nk=0\r\n");
    std::atomic<bool> done{false};
    Tally t;
    std::thread looker([&] {
        while (!done) {
            ++t.looks;
            if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) ++t.missing;
        }
    });
    for (int i = 0; i < rounds; ++i) {
        WriteNew(scratch, "[s]\r\nk=1\r\n");
        const BOOL ok = replaceFile ? ReplaceFileW(target.c_str(), scratch.c_str(), nullptr, 0, nullptr, nullptr)
                                    : MoveFileExW(scratch.c_str(), target.c_str(),
                                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!ok) ++t.failed;
    }
    done = true;
    looker.join();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
    const std::string folder = argv[1];
    const std::wstring base(folder.begin(), folder.end());
    for (const bool replaceFile : {true, false}) {
        const Tally t = Run(base + L"\\probe.ini", base + L"\\probe.ini.new", rounds, replaceFile);
        std::printf("%-44s %d replaces, %ld looks, %ld found no file, %ld replaces failed\n",
                    replaceFile ? "ReplaceFileW (no backup):" : "MoveFileExW (REPLACE_EXISTING|WRITE_THROUGH):",
                    rounds, t.looks, t.missing, t.failed);
    }
    DeleteFileW((base + L"\\probe.ini").c_str());
    return 0;
}
