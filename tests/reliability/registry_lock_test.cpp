// The stand-in registry's commit lock is released on every way out of a
// change, also when the change runs out of memory half-way: a lock left
// behind would block every later writer, in this process and in others.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/windows_api.h"
#include "tests/platform/registry_scratch.h"

namespace {

// Allocations left before the next one fails; negative: none fails.
thread_local long t_allocationsLeft = -1;
thread_local bool t_failed = false;

}  // namespace

// The replacements only add the failure; the allocation itself is the next
// definition's (the run time's, or a sanitizer's or valgrind's), so that
// every block is freed by the allocator that made it.
namespace {

template <class Fn>
Fn Next(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) std::abort();
    return reinterpret_cast<Fn>(f);
}

}  // namespace

void* operator new(std::size_t size) {
    static auto next = Next<void* (*)(std::size_t)>("_Znwm");
    if (t_allocationsLeft == 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    if (t_allocationsLeft > 0) --t_allocationsLeft;
    return next(size);
}
void operator delete(void* p) noexcept {
    static auto next = Next<void (*)(void*)>("_ZdlPv");
    next(p);
}
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

using RegistryLock = platform_test::RegistryScratch;

// Whether another open file description can take the commit lock at once
// (an OFD lock on the lock file, platform/file_commit_lock.h). When it
// cannot, the descriptors that hold it are closed so that the rest of the
// binary does not wait for ever.
bool LockIsFree(const std::string& lockFile) {
    int fd = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;  // gone with its last holder: nothing holds it
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool free = fcntl(fd, F_OFD_SETLK, &lock) == 0;
    close(fd);
    if (!free) {
        for (int other = 3; other < 1024; ++other) {
            char link[64];
            char target[PATH_MAX];
            snprintf(link, sizeof link, "/proc/self/fd/%d", other);
            ssize_t n = readlink(link, target, sizeof target - 1);
            if (n > 0 && std::string(target, size_t(n)) == lockFile) close(other);
        }
    }
    return free;
}

TEST_F(RegistryLock, IsReleasedWhenAChangeRunsOutOfMemory) {
    HKEY key = nullptr;
    // A first write makes the file, so that later ones read it back too.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\First", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string lockFile = file_ + ".~lock";
    int failures = 0;
    for (long n = 0; n < 100000; ++n) {
        const std::u16string path = u"Software\\Deep\\" + std::u16string(1, char16_t(u'a' + n % 26)) + u"\\one\\two";
        const std::u16string text = u"value";
        t_failed = false;
        t_allocationsLeft = n;
        LONG created = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                       &key, nullptr);
        if (created == ERROR_SUCCESS) {
            RegSetValueExW(key, u"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           DWORD((text.size() + 1) * 2));
            RegCloseKey(key);
        }
        t_allocationsLeft = -1;
        ASSERT_TRUE(LockIsFree(lockFile)) << "the lock is still held after allocation " << n << " failed";
        if (!t_failed && n == 0) GTEST_SKIP() << "allocations do not reach this program's operator new (valgrind?)";
        if (!t_failed) break;  // every allocation of the calls has failed once
        ++failures;
    }
    EXPECT_GT(failures, 10) << "too few allocations failed to reach inside a change";
    // The registry still works.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Last", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace
