// What only Linux offers to test between processes: a symbolic link flipped
// while a process saves through it, a writer in another PID namespace, and
// the catalogue tool's opens of a file counted with strace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "tests/processes/shared_file_fixture.h"

namespace processes_test {
namespace {

std::string Raw(const std::string& file, const char* section, const char* key) {
    char value[256] = "";
    GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, file.c_str());
    return value;
}

// The link is resolved once per save: the file read is the file replaced,
// so neither file takes the other's sections.
TEST_F(SharedFileTest, LinkFlippedDuringSavesLeavesEachFileItsOwnSections) {
    const std::string a = folder_.Write("A.ini", "[A]\r\nown=A\r\n");
    const std::string b = folder_.Write("B.ini", "[B]\r\nown=B\r\n");
    const std::string link = folder_.Path("catalogue.ini");
    const std::string next = folder_.Path("next.ini");
    ASSERT_EQ(symlink("A.ini", link.c_str()), 0);
    std::atomic<bool> done{false};
    long flips = 0;
    std::thread flipper([&] {
        for (; !done; ++flips) {
            unlink(next.c_str());
            if (symlink(flips % 2 ? "A.ini" : "B.ini", next.c_str()) != 0 || rename(next.c_str(), link.c_str()) != 0) {
                break;
            }
        }
    });
    const std::vector<Report> reports = Run({Saver("writer", link, "Saved", "S", 1000)});
    done = true;
    flipper.join();
    std::cout << flips << " flips\n";
    ExpectNoFailedSave(reports[0], 1000);
    EXPECT_EQ(Raw(a, "A", "own"), "A");
    EXPECT_EQ(Raw(a, "B", "own"), "<missing>") << "A.ini took B.ini's section";
    EXPECT_EQ(Raw(b, "B", "own"), "B");
    EXPECT_EQ(Raw(b, "A", "own"), "<missing>") << "B.ini took A.ini's section";
    struct stat st{};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
}

// A writer in another PID namespace (a container sharing the folder) sees
// no process behind the host's process ids: it must still leave the host's
// scratch files alone while their writers live, and the reverse.
TEST_F(SharedFileTest, WritersInTwoPidNamespacesKeepEachOthersScratchFiles) {
    const std::string why = LaunchUnavailable(Launch::kOwnPidNamespace);
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string file = folder_.Path("catalogue.ini");
    const std::vector<Report> reports = Run({Saver("host", file, "Host", "H", 200),
                                             Saver("contained", file, "Contained", "C", 200, Launch::kOwnPidNamespace)});
    ExpectNoFailedSave(reports[0], 200);
    ExpectNoFailedSave(reports[1], 200);
    EXPECT_EQ(LoadedVersion(file, "Host"), VersionName("H", 200));
    EXPECT_EQ(LoadedVersion(file, "Contained"), VersionName("C", 200));
}

// How often `check` opens `file`, counted by strace; -1 when it did not end
// within the deadline.
long CheckOpens(const std::string& file, const std::string& trace) {
    std::string why;
    // Only the opens stop the tool (--seccomp-bpf): traced at every system
    // call, a sanitizer build's many mappings would take most of the time.
    // LeakSanitizer cannot work under ptrace and is left out.
    auto child = Start({"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "--seccomp-bpf", "-f", "-qq", "-e",
                        "trace=open,openat,openat2", "-o", trace, COMOBJS_TOOL_PATH, "--module", COMOBJS_MODULE_PATH,
                        "check", file},
                       Launch::kPlain, &why);
    if (!child) {
        ADD_FAILURE() << why;
        return -1;
    }
    const int exitCode = child->Wait(20);
    if (exitCode < 0) return -1;
    EXPECT_NE(exitCode, 3) << "check failed on " << file;
    std::ifstream in(trace);
    long opens = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"" + file + "\"") != std::string::npos) ++opens;
    }
    return opens;
}

std::string Catalogue(long entries) {
    std::string text = "[RunStrings]\r\nName=Many\r\nCount=" + std::to_string(entries) + "\r\n";
    for (long k = 0; k < entries; ++k) {
        const std::string n = std::to_string(k);
        text += "[RunStrings.RunString:" + n + "]\r\nName=Entry " + n + "\r\nID=" + n +
                "\r\nModuleID=1\r\nExe=C:\\Tools\\tool.exe\r\nParams=/n " + n + "\r\nDisplayTitle=Entry " + n +
                "\r\nDisplayMessage=\r\nVuvedID=0\r\n";
    }
    return text;
}

// The tool reads a large file as it reads a small one: the number of opens
// does not grow with the entries (a parsed copy is kept while the file is
// the same, whatever its size).
TEST_F(SharedFileTest, CheckOpensTheCatalogueAConstantNumberOfTimes) {
    std::string why;
    auto probe = Start({"strace", "--seccomp-bpf", "-f", "-qq", "-o", "/dev/null", "true"}, Launch::kPlain, &why);
    if (!probe || probe->Wait(10) != 0) GTEST_SKIP() << "strace cannot trace here " << why;
    const std::string small = folder_.Write("small.ini", Catalogue(2000));
    const std::string large = folder_.Write("large.ini", Catalogue(20000));
    const long smallOpens = CheckOpens(small, folder_.Path("small.trace"));
    const long largeOpens = CheckOpens(large, folder_.Path("large.trace"));
    std::cout << "check opens the file " << smallOpens << " times for 2,000 entries, " << largeOpens
              << " times for 20,000\n";
    ASSERT_GE(largeOpens, 0) << "check on 20,000 entries did not end within 20 s";
    EXPECT_EQ(largeOpens, smallOpens);
}

}  // namespace
}  // namespace processes_test
