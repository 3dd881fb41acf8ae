// A second process that keeps reading a catalogue while the first saves it
// again and again sees, at every read, one whole version of the file: its
// bytes are those of one save or the other, and kernel32's profile functions
// find every section and the whole count in it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/windows_profile/catalogue_paths.h"
#include "tests/windows_profile/child_process.h"
#include "tests/windows_profile/profile_files.h"

namespace windows_profile_test {
namespace {

constexpr int kEntries = 6;

std::string Version(char v) {
    std::string text = "[RunStrings]\r\nName=Version " + std::string(1, v) + "\r\nCount=" + std::to_string(kEntries) + "\r\n";
    for (int i = 0; i < kEntries; ++i) {
        const std::string n = std::string(1, v) + std::to_string(i);
        text += "[RunStrings.RunString:" + std::to_string(i) + "]\r\nName=Entry " + n + "\r\nID=" + std::to_string(i) +
                "\r\nModuleID=0\r\nExe=C:\\Program Files\\Brakt\\Tools\\tool-" + n + ".exe\r\nParams=/run " + n +
                " /quiet\r\nDisplayTitle=Tool " + n + "\r\nDisplayMessage=Starts tool " + n + ".\r\nVuvedID=0\r\n";
    }
    return text;
}

std::string ReadShared(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<no file>";
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Second process: reads `target` until `stop` appears; writes its tally to
// `result`. Each round reads the bytes once and asks kernel32 three things,
// each of which must see a whole file.
int Reader(const std::vector<std::string>& args) {
    if (args.size() != 5) return 2;
    const std::string& target = args[0];
    const std::string a = ReadShared(args[3]), b = ReadShared(args[4]);
    std::string sections;
    sections += "RunStrings";
    sections += '\0';
    for (int i = 0; i < kEntries; ++i) {
        sections += "RunStrings.RunString:" + std::to_string(i);
        sections += '\0';
    }
    const std::string lastSection = "RunStrings.RunString:" + std::to_string(kEntries - 1);
    int rounds = 0, bad = 0, changes = 0;
    char seen = 0;
    std::string first;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const bool last = Exists(args[1]);  // one more round after the writer is done
        const std::string bytes = ReadShared(target);
        const char version = bytes == a ? 'A' : bytes == b ? 'B' : 0;
        if (version && seen && version != seen) ++changes;
        if (version) seen = version;
        const UINT count = GetPrivateProfileIntA("RunStrings", "Count", -1, target.c_str());
        const DWORD listed = GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(),
                                                      static_cast<DWORD>(buffer.size()), target.c_str());
        const std::string list(buffer.data(), listed);
        const DWORD got = GetPrivateProfileStringA(lastSection.c_str(), "DisplayMessage", "<missing>", buffer.data(),
                                                   static_cast<DWORD>(buffer.size()), target.c_str());
        const std::string message(buffer.data(), got);
        const bool whole = version && count == kEntries && list == sections &&
                           (message == "Starts tool A" + std::to_string(kEntries - 1) + "." ||
                            message == "Starts tool B" + std::to_string(kEntries - 1) + ".");
        if (!whole) {
            if (!bad)
                first = "bytes " + std::to_string(bytes.size()) + " count " + std::to_string(static_cast<int>(count)) +
                        " sections " + std::to_string(list.size()) + " message \"" + message + "\"";
            ++bad;
        }
        ++rounds;
        if (rounds == 1) std::ofstream(args[2] + ".ready") << "ready";
        if (last) break;
    }
    std::ofstream(args[2]) << rounds << " " << bad << " " << changes << " " << first;
    return 0;
}
const bool kReader = RegisterChildRole("reader", Reader);

class ConcurrentReader : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(UseModuleStrings());
        a_ = NewCollection();
        b_ = NewCollection();
        ASSERT_EQ(S_OK, catalogue_test::IniLoad(a_.get(), folder_.Write("a-source.ini", Version('A')), "^", -1));
        ASSERT_EQ(S_OK, catalogue_test::IniLoad(b_.get(), folder_.Write("b-source.ini", Version('B')), "^", -1));
    }

    struct Tally {
        int saves = 0, failedSaves = 0, rounds = 0, bad = 0, changes = 0;
        std::string first;
    };

    // Saves the two versions in turn over one file through `path` for about
    // `seconds` (and at least `minSaves` times) while a reader reads it.
    Tally SavesUnderAReader(Path path, double seconds, int minSaves) {
        Tally t;
        const std::string tag = PathName(path);
        const std::string target = folder_.Path(tag + ".ini");
        const std::string refA = folder_.Path(tag + "-a.ini"), refB = folder_.Path(tag + "-b.ini");
        EXPECT_EQ(S_OK, Save(path, a_.get(), refA));
        EXPECT_EQ(S_OK, Save(path, b_.get(), refB));
        EXPECT_EQ(ReadBytes(refA), Version('A')) << "the saves are not what the reader expects";
        EXPECT_EQ(ReadBytes(refB), Version('B'));
        EXPECT_EQ(S_OK, Save(path, a_.get(), target));
        const std::string stop = folder_.Path(tag + ".stop"), result = folder_.Path(tag + ".result");
        const HANDLE reader = StartChild("reader", {target, stop, result, refA, refB});
        for (int i = 0; i < 1000 && !Exists(result + ".ready"); ++i) Sleep(10);
        EXPECT_TRUE(Exists(result + ".ready")) << "the reader did not start";
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end || t.saves < minSaves) {
            const HRESULT hr = Save(path, (t.saves % 2 ? a_ : b_).get(), target);
            if (FAILED(hr)) ++t.failedSaves;
            ++t.saves;
        }
        folder_.Write(tag + ".stop", "stop");
        EXPECT_EQ(0u, WaitForChild(reader));
        CloseHandle(reader);
        std::ifstream in(result);
        in >> t.rounds >> t.bad >> t.changes;
        std::getline(in, t.first);
        return t;
    }

    TempFolder folder_;
    kit::ComPtr<DIBraktRunStrings> a_, b_;
};

TEST_F(ConcurrentReader, EveryReadSeesOneWholeVersion) {
    const Tally t = SavesUnderAReader(Path::Engine, 1.5, 40);
    std::printf("engine path: %d saves (%d failed), %d reader rounds, %d saw a partial file, %d version changes seen\n",
                t.saves, t.failedSaves, t.rounds, t.bad, t.changes);
    EXPECT_EQ(0, t.failedSaves);
    EXPECT_EQ(0, t.bad) << "first partial read:" << t.first;
    EXPECT_GT(t.rounds, 20);
    EXPECT_GT(t.changes, 1) << "the reader did not read during the saves";
}

// For comparison only (no verdict): the same through kernel32.
TEST_F(ConcurrentReader, Kernel32PathDemonstration_ReadsDuringSaves) {
    const Tally t = SavesUnderAReader(Path::Kernel32, 0, 8);
    std::printf("kernel32 path: %d saves, %d reader rounds, %d saw a partial file (first:%s)\n", t.saves, t.rounds,
                t.bad, t.first.c_str());
}

}  // namespace
}  // namespace windows_profile_test
