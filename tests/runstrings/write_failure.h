// Ways to make an INI write fail that work for root too (a read-only file
// does not): a folder that does not exist, a "folder" that is a regular
// file, and, on Linux, a file-size limit.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace catalogue_test {

struct UnwritableTarget {
    const char* what;
    std::string file;
};

inline std::vector<UnwritableTarget> UnwritableTargets(const comobjs_test::TempFolder& folder) {
    const std::string plainFile = folder.Write("plain-file", "not a folder");
    const char separator = folder.Path().find('\\') != std::string::npos ? '\\' : '/';
    return {
        {"missing folder", folder.Path("missing-folder") + separator + "catalogue.ini"},
        {"folder is a regular file", plainFile + separator + "catalogue.ini"},
    };
}

#ifdef _WIN32
inline bool FileSizeLimitAvailable() { return false; }
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long) {}
};
#else
inline bool FileSizeLimitAvailable() { return true; }
// Lowers the soft file-size limit for its lifetime; SIGXFSZ is ignored so
// that a write beyond it fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
};
#endif

}  // namespace catalogue_test
