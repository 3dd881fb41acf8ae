#include "bench/floor_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace catalogue_bench {

bool ReadAll(const char* file, std::unique_ptr<char[]>& bytes, size_t& size) {
    const int fd = open(file, O_RDONLY);
    if (fd < 0) return false;
    struct stat info{};
    bool ok = fstat(fd, &info) == 0;
    if (ok) {
        size = static_cast<size_t>(info.st_size);
        bytes.reset(new char[size]);
        size_t done = 0;
        while (ok && done < size) {
            const ssize_t got = read(fd, bytes.get() + done, size - done);
            ok = got > 0;
            if (ok) done += static_cast<size_t>(got);
        }
    }
    close(fd);
    return ok;
}

bool WriteOnce(const char* file, const std::string& out) {
    const std::string temporary = std::string(file) + ".floor-tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < out.size()) {
        const ssize_t put = write(fd, out.data() + done, out.size() - done);
        ok = put > 0;
        if (ok) done += static_cast<size_t>(put);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    return ok && std::rename(temporary.c_str(), file) == 0;
}

}  // namespace catalogue_bench
