// Arbitrary bytes as an INI file: the profile engine lists and reads what a
// caller would, writes and deletes once, and must then answer from its
// parsed copy exactly what a fresh read of the written file answers. A
// written value must read back as written. Then the bytes are the file a
// scope's writes meet at its commit, and give what those writes give one at
// a time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/profile/profile_engine.h"
#include "platform/profile/profile_memory_file_system.h"
#include "platform/windows_api.h"

namespace {

// The engine works on a file system in memory: no system call and no disk
// flush per run, so the fuzzer reaches millions of runs.
profile::detail::MemoryFileSystem& Files() {
    static profile::detail::MemoryFileSystem* fs = [] {
        auto* made = new profile::detail::MemoryFileSystem();
        profile::detail::SetFileSystemForTesting(made);
        return made;
    }();
    return *fs;
}

const std::string kPath = "/fuzz/fuzz.ini";

void ForgetCachedFiles() {
    uint32_t ignored = 0;
    profile::WriteString(nullptr, nullptr, nullptr, nullptr, &ignored);
}

std::vector<std::string> Split(const std::vector<char>& buf, uint32_t n) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n;) {
        names.emplace_back(buf.data() + i);
        i += static_cast<uint32_t>(names.back().size()) + 1;
    }
    return names;
}

// One buffer for every read: a fresh zeroed 64 KB per call would cost more
// than the engine's work.
std::vector<char>& Buffer() {
    static std::vector<char> buffer(1 << 16);
    return buffer;
}

std::vector<std::string> List(const char* section, const char* file) {
    std::vector<char>& buf = Buffer();
    const uint32_t n = profile::GetString(section, nullptr, "", buf.data(), static_cast<uint32_t>(buf.size()), file);
    return Split(buf, n);
}

// Everything a caller could learn of the file, as one text.
std::string Survey(const char* file, uint8_t small) {
    std::string out;
    std::vector<char>& buf = Buffer();
    const std::vector<std::string> sections = List(nullptr, file);
    for (size_t s = 0; s < sections.size() && s < 8; ++s) {
        out += "[" + sections[s] + "]";
        const std::vector<std::string> keys = List(sections[s].c_str(), file);
        for (size_t k = 0; k < keys.size() && k < 8; ++k) {
            const char* section = sections[s].c_str();
            const char* key = keys[k].c_str();
            uint32_t n = profile::GetString(section, key, "?", buf.data(), static_cast<uint32_t>(buf.size()), file);
            out.append(buf.data(), n);
            out += '|' + std::to_string(profile::GetInt(section, key, -1, file));
            // Small buffers: the cut forms.
            n = profile::GetString(section, key, "?", buf.data(), small, file);
            if (small > 0) out.append(buf.data(), strnlen(buf.data(), small));
            out += '|' + std::to_string(n) + ';';
        }
        const uint32_t n = profile::GetString(sections[s].c_str(), nullptr, "?", buf.data(), small, file);
        out += '#' + std::to_string(n);
    }
    const uint32_t n = profile::GetString(nullptr, nullptr, "", buf.data(), small, file);
    out += '#' + std::to_string(n);
    return out;
}

// Texts cut from the input at each NUL byte, at most `most`, each at most
// 40 bytes; missing ones are empty.
std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t most) {
    std::vector<std::string> pieces(most);
    size_t k = 0;
    for (size_t i = 0; i < size && k < most; ++i) {
        if (data[i] == 0)
            ++k;
        else if (pieces[k].size() < 40)
            pieces[k] += static_cast<char>(data[i]);
    }
    return pieces;
}

// A scope's several-key writes, mixed with a single write that may hold a
// line break (which makes the scope's copy parse itself again), land on a
// file that changed before the commit as the same writes one at a time do.
void CheckReplay(const uint8_t* data, size_t size) {
    const std::vector<std::string> t = Pieces(data, size, 12);
    const std::string meanwhile(reinterpret_cast<const char*>(data), size);
    const std::string one = "/fuzz/one.ini";
    const std::string many = "/fuzz/many.ini";
    Files().Put(one, meanwhile);
    Files().Put(many, "[top]\r\nk=v\r\n");
    ForgetCachedFiles();
    const char* firstKeys[] = {t[1].c_str(), t[2].c_str(), t[3].c_str()};
    const char* firstValues[] = {t[4].c_str(), t[5].c_str(), t[6].c_str()};
    const char* lastKeys[] = {t[1].c_str(), t[11].c_str()};
    const char* lastValues[] = {t[2].c_str(), t[3].c_str()};
    const auto writes = [&](const std::string& path, bool together) {
        uint32_t error = 0;
        const char* file = path.c_str();
        const auto keys = [&](const char* section, const char* const* k, const char* const* v, size_t n) {
            if (together) return profile::WriteKeys(section, k, v, n, file, &error);
            for (size_t i = 0; i < n; ++i)
                if (!profile::WriteString(section, k[i], v[i], file, &error)) return false;
            return true;
        };
        if (!keys(t[0].c_str(), firstKeys, firstValues, 3)) abort();
        if (!profile::WriteString(t[7].c_str(), t[8].c_str(), t[9].c_str(), file, &error)) abort();
        if (!keys(t[10].c_str(), lastKeys, lastValues, 2)) abort();
    };
    writes(one, false);
    profile::ScopeEnter();
    writes(many, true);
    Files().Put(many, meanwhile);
    if (profile::ScopeLeave() != 0) abort();
    std::string a, b;
    if (!Files().Get(one, a) || !Files().Get(many, b) || a != b) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const std::string& path = kPath;
    Files().Put(path, std::string(reinterpret_cast<const char*>(data), size));
    ForgetCachedFiles();
    const char* file = path.c_str();
    const uint8_t small = size > 0 ? static_cast<uint8_t>(data[0] % 12) : 3;

    Survey(file, small);
    const std::vector<std::string> sections = List(nullptr, file);
    const std::string target = sections.empty() ? "fuzz" : sections.front();

    // One write, one key delete and one section delete, in a scope or not.
    const bool scoped = size > 1 && (data[1] & 1);
    if (scoped) profile::ScopeEnter();
    uint32_t error = 0;
    if (!profile::WriteString(target.c_str(), "FuzzKey", "fuzz value", file, &error)) abort();
    std::vector<char> buf(64);
    uint32_t n = profile::GetString(target.c_str(), "fuzzkey", "", buf.data(), 64, file);
    if (std::string(buf.data(), n) != "fuzz value") abort();
    const std::vector<std::string> keys = List(target.c_str(), file);
    if (!keys.empty() && !profile::WriteString(target.c_str(), keys.front().c_str(), nullptr, file, &error)) abort();
    if (sections.size() > 1 && !profile::WriteString(sections[1].c_str(), nullptr, nullptr, file, &error)) abort();
    if (scoped && profile::ScopeLeave() != 0) abort();

    const std::string cached = Survey(file, small);
    ForgetCachedFiles();
    const std::string fresh = Survey(file, small);
    if (cached != fresh) abort();
    CheckReplay(data, size);
    return 0;
}
