// The catalogue load and save of profile_bench, done through kernel32's
// profile functions (under Wine on the build machines), at 1,000 and 10,000
// entries. A size that does not finish within the time budget is stopped
// and reported with the part done and a linear estimate.
//
//   profile_bench_kernel32.exe [folder [budget seconds]]
//
// The input files are aged first: Wine re-reads a file modified less than
// about 2 s ago on every call.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "bench/profile_catalogue.h"
#include "platform/windows_api.h"

namespace {

using namespace profile_bench;
using Clock = std::chrono::steady_clock;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void AgeFile(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= 36000000000ull;  // an hour, in 100 ns
    FILETIME past;
    past.dwLowDateTime = t.LowPart;
    past.dwHighDateTime = t.HighPart;
    SetFileTime(file, nullptr, nullptr, &past);
    CloseHandle(file);
}

// Runs `total` calls of `call(i)`; false when the budget ran out first.
bool Timed(long total, double budget, const std::function<void(long)>& call, double& seconds, long& done) {
    const auto start = Clock::now();
    for (done = 0; done < total; ++done) {
        call(done);
        if (done % 64 == 0) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (seconds > budget) return false;
        }
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return true;
}

void Report(const char* op, int entries, bool finished, double seconds, long done, long total) {
    if (finished)
        std::printf("RESULT kernel32 %s %d %.6f\n", op, entries, seconds);
    else
        std::printf("RESULT kernel32 %s %d partial %.1f %ld %ld\n", op, entries, seconds, done, total);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "profile-bench-kernel32";
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    const double budget = argc > 2 ? std::atof(argv[2]) : 60.0;

    for (const int entries : {1000, 10000}) {
        const std::string file = folder + "\\" + CatalogueFileName(entries);
        if (!Exists(file)) {
            std::ofstream out(file, std::ios::binary);
            out << CatalogueText(entries);
        }
        AgeFile(file);

        // 9 reads per entry (the collection's 3 counted as the first entry's).
        char buf[1024];
        const long reads = 9L * entries;
        double seconds = 0;
        long done = 0;
        bool finished = Timed(reads, budget, [&](long n) {
            const int entry = static_cast<int>(n / 9);
            const int slot = static_cast<int>(n % 9);
            const std::string section = EntrySection(entry);
            const char* key = slot == 0 ? "SameAs" : kEntryKeys[slot - 1].c_str();
            GetPrivateProfileStringA(section.c_str(), key, "", buf, sizeof buf, file.c_str());
        }, seconds, done);
        Report("load", entries, finished, seconds, done, reads);

        const std::string work = folder + "\\kernel32_save_" + std::to_string(entries) + ".ini";
        CopyFileA(file.c_str(), work.c_str(), FALSE);
        AgeFile(work);
        const long writes = 10L * entries;
        finished = Timed(writes, budget, [&](long n) {
            const int entry = static_cast<int>(n / 10);
            const int slot = static_cast<int>(n % 10);
            const std::string section = EntrySection(entry);
            if (slot < 8) {
                const std::string& key = kEntryKeys[slot];
                WritePrivateProfileStringA(section.c_str(), key.c_str(), EntryValue(key, entry, 1).c_str(),
                                           work.c_str());
            } else if (slot == 8) {
                WritePrivateProfileStringA(section.c_str(), "SameAs", nullptr, work.c_str());
            } else {
                WritePrivateProfileStringA(section.c_str(), "ID", EntryValue("ID", entry, 1).c_str(), work.c_str());
            }
        }, seconds, done);
        Report("save", entries, finished, seconds, done, writes);
    }
    return 0;
}
