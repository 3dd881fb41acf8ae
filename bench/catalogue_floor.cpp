#include "bench/catalogue_floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bench/catalogue_file.h"

namespace catalogue_bench {
namespace {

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

void Append(std::string& out, const char* text, size_t length) { out.append(text, length); }

}  // namespace

bool FloorParse(const char* file, std::unique_ptr<char[]>& bytes, std::vector<FloorLine>& lines) {
    lines.clear();
    size_t size = 0;
    if (!ReadAll(file, bytes, size)) return false;
    const char* p = bytes.get();
    const char* const end = p + size;
    std::string_view section;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        const char* last = eol;
        if (last > p && last[-1] == '\r') --last;
        const size_t length = static_cast<size_t>(last - p);
        if (length > 0 && *p == '[') {
            const char* close = static_cast<const char*>(std::memchr(p, ']', length));
            if (close) section = std::string_view(p + 1, static_cast<size_t>(close - p - 1));
        } else if (const char* eq = static_cast<const char*>(std::memchr(p, '=', length))) {
            lines.push_back({section, std::string_view(p, static_cast<size_t>(eq - p)),
                             std::string_view(eq + 1, static_cast<size_t>(last - eq - 1))});
        }
        p = eol + 1;
    }
    return true;
}

bool FloorWrite(const char* file, const std::string& header, const std::vector<FloorEntry>& entries) {
    std::string out;
    size_t size = header.size();
    for (const FloorEntry& e : entries) {
        size += e.section.size() + 4;
        for (size_t k = 0; k < kEntryKeyCount; ++k) size += std::strlen(kEntryKeys[k]) + e.values[k].size() + 3;
    }
    out.reserve(size);
    out += header;
    for (const FloorEntry& e : entries) {
        out += '[';
        out += e.section;
        out += "]\r\n";
        for (size_t k = 0; k < kEntryKeyCount; ++k) {
            Append(out, kEntryKeys[k], std::strlen(kEntryKeys[k]));
            out += '=';
            out += e.values[k];
            out += "\r\n";
        }
    }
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
