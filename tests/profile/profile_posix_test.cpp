// What only the Linux side has: file-size limits, the Windows folder taken
// from the environment, POSIX file names, permissions and links, and names
// that are not regular files (FIFOs and devices).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/windows_api.h"
#include "tests/profile/profile_test_support.h"

namespace profile_test {
namespace {

constexpr uint32_t kErrorFileTooLarge = 223;

// Lowers the file-size limit for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    struct rlimit old_;
};

class SignalDisposition {
public:
    SignalDisposition(int signal, void (*handler)(int)) : signal_(signal) { old_ = ::signal(signal, handler); }
    ~SignalDisposition() { ::signal(signal_, old_); }

private:
    int signal_;
    void (*old_)(int);
};

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

const std::string kBig(4000, 'v');

// With SIGXFSZ ignored (as a caller would) and with its default action (the
// engine holds it back itself), a write past the limit fails cleanly.
class FileSizeLimitTest : public ::testing::TestWithParam<bool> {};

TEST_P(FileSizeLimitTest, FailsTheWriteAndKeepsTheFile) {
    TestFolder folder;
    const std::string path = folder.Write("f.ini", "[s]\r\nk=1\r\n");
    const std::string before = ReadBytes(path);
    SignalDisposition signal(SIGXFSZ, GetParam() ? SIG_IGN : SIG_DFL);
    {
        FileSizeLimit limit(1024);
        uint32_t error = 0;
        EXPECT_FALSE(Write("s", "big", kBig.c_str(), path, &error));
        EXPECT_EQ(error, kErrorFileTooLarge);

        profile::ScopeEnter();
        EXPECT_TRUE(Write("s", "k", "2", path));
        EXPECT_TRUE(Write("s", "big", kBig.c_str(), path));
        EXPECT_EQ(profile::ScopeLeave(), kErrorFileTooLarge);
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"f.ini"}) << "no temporary file left";
    EXPECT_EQ(Value("s", "k", path), "1") << "the failed writes are dropped";
    EXPECT_EQ(Value("s", "big", path), "<def>");
}

INSTANTIATE_TEST_SUITE_P(SigxfszIgnored, FileSizeLimitTest, ::testing::Values(true, false));

TEST(WindowsFolder, ComesFromTheEnvironment) {
    TestFolder folder;
    const std::string windows = folder.Path("win/dows");
    EnvironmentVariable dir("COMOBJS_WINDOWS_DIR", windows.c_str());
    ASSERT_TRUE(Write("s", "k", "v", "bare.ini"));
    EXPECT_EQ(ReadBytes(windows + "/bare.ini"), "[s]\r\nk=v\r\n") << "the folder is made when missing";
    EXPECT_EQ(Value("s", "k", "bare.ini"), "v");
    uint32_t error = 0;
    ASSERT_TRUE(profile::WriteString("w", "k", "1", nullptr, &error)) << "null file name: win.ini";
    EXPECT_EQ(ReadBytes(windows + "/win.ini"), "[w]\r\nk=1\r\n");
    EXPECT_EQ(profile::GetInt("w", "k", 0, nullptr), 1u);
}

TEST(WindowsFolder, DefaultsToTheHomeFolder) {
    TestFolder folder;
    EnvironmentVariable dir("COMOBJS_WINDOWS_DIR", nullptr);
    EnvironmentVariable home("HOME", folder.Path().c_str());
    ASSERT_TRUE(Write("s", "k", "v", "bare.ini"));
    EXPECT_EQ(ReadBytes(folder.Path(".local/share/comobjs/windows/bare.ini")), "[s]\r\nk=v\r\n");
}

TEST(FileNames, AreUsedAsTheyStand) {
    TestFolder folder;
    const std::string path = folder.Path("a\\b.ini");
    ASSERT_TRUE(Write("s", "k", "v", path));
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=v\r\n") << "a backslash is part of the name";
}

TEST(Permissions, AreKept) {
    TestFolder folder;
    const std::string path = folder.Write("p.ini", "[s]\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(Write("s", "k", "v", path));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const mode_t mask = umask(022);
    ASSERT_TRUE(Write("s", "k", "v", folder.Path("new.ini")));
    umask(mask);
    ASSERT_EQ(stat(folder.Path("new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file is made as any other";
}

TEST(Permissions, ReadOnlyFileFailsUnlessRoot) {
    TestFolder folder;
    const std::string path = folder.Write("r.ini", "[s]\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    uint32_t error = 0;
    const bool written = Write("s", "k", "v", path, &error);
    if (geteuid() == 0) {
        // Root may write any file, as under Windows an administrator may.
        EXPECT_TRUE(written);
        EXPECT_EQ(ReadBytes(path), "[s]\r\nk=v\r\n");
    } else {
        EXPECT_FALSE(written);
        EXPECT_EQ(error, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(ReadBytes(path), "[s]\r\n");
    }
}

TEST(SymbolicLinks, AreFollowed) {
    TestFolder folder;
    const std::string target = folder.Write("target.ini", "[s]\r\n");
    const std::string link = folder.Path("link.ini");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(Write("s", "k", "v", link));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadBytes(target), "[s]\r\nk=v\r\n");
}

TEST(ParsedCopies, NoticeAnotherFileOfTheSameSizeAndTime) {
    TestFolder folder;
    const std::string path = folder.Write("a.ini", "[s]\r\nk=1\r\n");
    const std::string other = folder.Write("b.ini", "[s]\r\nk=2\r\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    EXPECT_EQ(Value("s", "k", path), "1");
    ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(Value("s", "k", path), "2");
}

// A FIFO in place of a file: no open blocks on it (so other threads' calls
// are not held up either), reads give the defaults and writes fail.
TEST(NotRegularFiles, FifoReadsAsMissingAndRefusesWrites) {
    TestFolder folder;
    const std::string fifo = folder.Path("pipe.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string other = folder.Write("other.ini", "[s]\r\nk=v\r\n");
    auto reading = std::async(std::launch::async, [&] { return Value("s", "k", fifo); });
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "a read blocked on the FIFO";
    EXPECT_EQ(reading.get(), "<def>");
    EXPECT_EQ(Value("s", "k", other), "v");
    uint32_t error = 0;
    EXPECT_FALSE(Write("s", "k", "x", fifo, &error));
    EXPECT_NE(error, 0u);
    profile::ScopeEnter();
    EXPECT_EQ(Value("s", "k", fifo), "<def>");
    EXPECT_FALSE(Write("s", "k", "x", fifo, &error));
    EXPECT_EQ(profile::ScopeLeave(), 0u);
}

// Devices that never end are not read at all.
TEST(NotRegularFiles, DevicesReadAsMissing) {
    for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/null"}) {
        uint32_t error = 0;
        char buf[16];
        profile::GetString("s", "k", "dflt", buf, sizeof buf, device, &error);
        EXPECT_STREQ(buf, "dflt") << device;
        EXPECT_EQ(error, ERROR_FILE_NOT_FOUND) << device;
        EXPECT_EQ(profile::GetInt("s", "k", 7, device), 7u) << device;
    }
}

TEST(SymbolicLinks, ADanglingOneIsWrittenThrough) {
    TestFolder folder;
    const std::string target = folder.Path("made.ini");
    const std::string link = folder.Path("link.ini");
    ASSERT_EQ(symlink("made.ini", link.c_str()), 0);  // relative, to a file not there yet
    ASSERT_TRUE(Write("s", "k", "v", link));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadBytes(target), "[s]\r\nk=v\r\n");
    EXPECT_EQ(Value("s", "k", link), "v");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"link.ini", "made.ini"}));
}

// A link switched between two files while saves go through it: each save
// reads and replaces one of them, so neither ends with the other's sections.
TEST(SymbolicLinks, SwitchedDuringSavesMixNoFiles) {
    TestFolder folder;
    const std::string a = folder.Write("A.ini", "[a-own]\r\nk=a\r\n");
    const std::string b = folder.Write("B.ini", "[b-own]\r\nk=b\r\n");
    const std::string link = folder.Path("link.ini");
    ASSERT_EQ(symlink("A.ini", link.c_str()), 0);
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        const std::string next = folder.Path("link.next");
        for (int i = 0; !done; ++i) {
            if (symlink(i % 2 ? "A.ini" : "B.ini", next.c_str()) != 0) break;
            if (rename(next.c_str(), link.c_str()) != 0) break;
        }
    });
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(Write("saver", "n", std::to_string(i).c_str(), link));
    done = true;
    flipper.join();
    const std::string inA = ReadBytes(a);
    const std::string inB = ReadBytes(b);
    EXPECT_NE(inA.find("[a-own]"), std::string::npos) << inA;
    EXPECT_EQ(inA.find("[b-own]"), std::string::npos) << inA;
    EXPECT_NE(inB.find("[b-own]"), std::string::npos) << inB;
    EXPECT_EQ(inB.find("[a-own]"), std::string::npos) << inB;
}

TEST(FileNames, OfTheLongestLengthSave) {
    TestFolder folder;
    const std::string name = std::string(246, 'n') + ".ini";  // 250 bytes; the limit is 255
    const std::string path = folder.Path(name);
    ASSERT_TRUE(Write("s", "k", "v", path));
    ASSERT_TRUE(Write("s", "k", "w", path));
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=w\r\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{name}) << "a scratch or lock file was left";
}

// A scratch file is judged by its lock, not by a process id: one whose lock
// is held (by a writer in another PID namespace, say, whose id means nothing
// here) is left alone; one nobody holds is a save's remains and goes.
TEST(ScratchFiles, OnesALiveWriterHoldsAreSpared) {
    TestFolder folder;
    const std::string path = folder.Write("c.ini", "[s]\r\nk=1\r\n");
    const std::string held = folder.Write("c.ini.~1-0.tmp", "[s]\r\nk=half");  // pid 1 runs: no matter
    const std::string left = folder.Write("c.ini.~2147483000-7.tmp", "x");
    const int fd = open(held.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    ASSERT_TRUE(Write("s", "k", "2", path));
    EXPECT_TRUE(Exists(held));
    EXPECT_FALSE(Exists(left));
    close(fd);
    ASSERT_TRUE(Write("s", "k", "3", path));
    EXPECT_FALSE(Exists(held)) << "let go of, it is a save's remains";
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=3\r\n");
}

// Processes that save their own sections into one file, each many times:
// the commit lock keeps every save, so each section ends at its last one.
TEST(CommitLock, KeepsTheSavesOfSeveralProcesses) {
    TestFolder folder;
    const std::string path = folder.Write("shared.ini", "[head]\r\nk=v\r\n");
    constexpr int kProcesses = 4;
    constexpr int kSaves = 50;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string section = "P" + std::to_string(p);
            bool ok = true;
            for (int i = 1; i <= kSaves && ok; ++i) ok = Write(section.c_str(), "last", std::to_string(i).c_str(), path);
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    ForgetCachedFiles();
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(Value(("P" + std::to_string(p)).c_str(), "last", path), std::to_string(kSaves)) << "P" << p;
    EXPECT_EQ(Value("head", "k", path), "v");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"shared.ini"});
}

}  // namespace
}  // namespace profile_test
