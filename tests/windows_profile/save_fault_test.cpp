// A catalogue save stopped at each of its steps, by a failed step and by the
// end of the process: the file is then the old one or the complete new one,
// a failed step gives its error as the save's result, and no scratch file is
// left after a failure (after a kill, the next save removes it). Beside it,
// the demonstration of why Windows catalogues no longer go through
// kernel32's profile functions: stopped between its writes, such a save
// leaves a catalogue that loads empty or holds a mix of old and new entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/profile/profile_file_system.h"
#include "tests/windows_profile/catalogue_paths.h"
#include "tests/windows_profile/child_process.h"
#include "tests/windows_profile/import_patch.h"
#include "tests/windows_profile/profile_files.h"

namespace windows_profile_test {
namespace {

// Three entries before and after, and lines of another program's that both
// must keep.
const char kOld[] =
    "; settings of the panel\r\n[Panel]\r\nColour=1\r\n"
    "[RunStrings]\r\nName=Old tools\r\nCount=3\r\n"
    "[RunStrings.RunString:0]\r\nName=Old 0\r\nID=1\r\n"
    "[RunStrings.RunString:1]\r\nName=Old 1\r\nID=2\r\n"
    "[RunStrings.RunString:2]\r\nName=Old 2\r\nID=3\r\n";
const char kNew[] =
    "[RunStrings]\r\nName=New tools\r\nCount=3\r\n"
    "[RunStrings.RunString:0]\r\nName=New 0\r\nID=10\r\nExe=new0.exe\r\n"
    "[RunStrings.RunString:1]\r\nName=New 1\r\nID=20\r\nExe=new1.exe\r\n"
    "[RunStrings.RunString:2]\r\nName=New 2\r\nID=30\r\nExe=new2.exe\r\n";

int ScratchFiles(const std::string& target) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((target + ".~*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do ++n;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return n;
}

// Stops the save at step `stopAt` (counted from 1): fails it with `error`,
// or ends the process. Records each step and what the file held then.
struct StepHook {
    int stopAt = 0;
    uint32_t error = ERROR_DISK_FULL;
    bool kill = false;
    std::string target;
    std::vector<std::string> steps;
    std::vector<std::string> held;

    static uint32_t Call(const char* step, void* context) {
        auto& self = *static_cast<StepHook*>(context);
        self.steps.push_back(step);
        if (!self.target.empty()) self.held.push_back(ReadBytes(self.target));
        if (static_cast<int>(self.steps.size()) != self.stopAt) return 0;
        if (self.kill) TerminateProcess(GetCurrentProcess(), kKilledExitCode);
        return self.error;
    }
};

class HookInstalled {
public:
    explicit HookInstalled(StepHook& hook) { profile::detail::SetReplaceFaultHookForTesting(&StepHook::Call, &hook); }
    ~HookInstalled() { profile::detail::SetReplaceFaultHookForTesting(nullptr, nullptr); }
    HookInstalled(const HookInstalled&) = delete;
    HookInstalled& operator=(const HookInstalled&) = delete;
};

// kernel32's WritePrivateProfileStringA as the module's code reaches it,
// with a look at the file after each call, or the end of the process after
// the n-th.
struct WriteWatch {
    using Fn = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
    static inline Fn original = nullptr;
    static inline std::string target;
    static inline std::vector<std::string> held;
    static inline int killAfter = 0;
    static inline int calls = 0;

    static BOOL WINAPI Write(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
        const BOOL done = original(section, key, value, file);
        if (file && target == file) {
            held.push_back(ReadBytes(target));
            if (++calls == killAfter) TerminateProcess(GetCurrentProcess(), kKilledExitCode);
        }
        return done;
    }
    static bool Install() {
        if (original) return true;
        void* old = PatchImport("kernel32.dll", "WritePrivateProfileStringA", reinterpret_cast<void*>(&Write));
        original = reinterpret_cast<Fn>(old);
        return original != nullptr;
    }
};

// The new catalogue, loaded from `source`.
kit::ComPtr<DIBraktRunStrings> NewCatalogue(const std::string& source) {
    auto c = NewCollection();
    if (c) {
        EXPECT_EQ(S_OK, catalogue_test::IniLoad(c.get(), source, "^", -1));
    }
    return c;
}

// Second process: saves the new catalogue over `target` and ends itself at
// replace step `k`.
int SaveKilledAt(const std::vector<std::string>& args) {
    if (args.size() != 3 || !UseModuleStrings()) return 2;
    CoInitialize(nullptr);
    auto c = NewCatalogue(args[1]);
    StepHook hook;
    hook.stopAt = std::stoi(args[0]);
    hook.kill = true;
    HookInstalled installed(hook);
    return SUCCEEDED(Save(Path::Engine, c.get(), args[2])) ? 0 : 3;
}
const bool kSaveKilledAt = RegisterChildRole("save-killed-at", SaveKilledAt);

// Second process: the same save through kernel32, ended after its k-th write.
int Kernel32SaveKilledAfter(const std::vector<std::string>& args) {
    if (args.size() != 3 || !UseModuleStrings() || !WriteWatch::Install()) return 2;
    CoInitialize(nullptr);
    auto c = NewCatalogue(args[1]);
    WriteWatch::target = args[2];
    WriteWatch::killAfter = std::stoi(args[0]);
    return SUCCEEDED(Save(Path::Kernel32, c.get(), args[2])) ? 0 : 3;
}
const bool kKernel32SaveKilledAfter = RegisterChildRole("kernel32-save-killed-after", Kernel32SaveKilledAfter);

class SaveFault : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(UseModuleStrings());
        source_ = folder_.Write("new-source.ini", kNew);
        oldValues_ = Load(Path::Engine, folder_.Write("old-copy.ini", kOld));
        ASSERT_EQ(3u, oldValues_.entries.size());
        // What a whole save gives.
        const std::string whole = Target("whole.ini");
        auto c = NewCatalogue(source_);
        ASSERT_EQ(S_OK, Save(Path::Engine, c.get(), whole));
        newBytes_ = ReadBytes(whole);
        newValues_ = Load(Path::Engine, whole);
        ASSERT_EQ(3u, newValues_.entries.size());
        ASSERT_NE(oldValues_, newValues_);
    }

    std::string Target(const std::string& name) { return folder_.Write(name, kOld); }

    // The file is the old one or the complete new one.
    void ExpectOldOrNew(const std::string& bytes, const std::string& where) {
        EXPECT_TRUE(bytes == kOld || bytes == newBytes_) << where << ": neither the old nor the new file:\n"
                                                        << Escape(bytes);
    }

    // The steps of a whole save over the old file, and what the file held
    // before each.
    StepHook StepsOfAWholeSave() {
        StepHook hook;
        hook.target = Target("counted.ini");
        auto c = NewCatalogue(source_);
        {
            HookInstalled installed(hook);
            EXPECT_EQ(S_OK, Save(Path::Engine, c.get(), hook.target));
        }
        EXPECT_EQ(newBytes_, ReadBytes(hook.target));
        return hook;
    }

    TempFolder folder_;
    std::string source_;
    std::string newBytes_;
    Loaded oldValues_, newValues_;
};

TEST_F(SaveFault, UntilItsLastStepTheFileIsTheOldOne) {
    const StepHook hook = StepsOfAWholeSave();
    ASSERT_GE(hook.steps.size(), 4u);
    EXPECT_EQ("rename", hook.steps.back());
    std::string names;
    for (size_t k = 0; k < hook.steps.size(); ++k) {
        names += " " + hook.steps[k];
        EXPECT_EQ(kOld, hook.held[k]) << "before step " << k + 1 << " (" << hook.steps[k] << ")";
    }
    std::printf("a save's steps:%s\n", names.c_str());
}

TEST_F(SaveFault, AFailedStepFailsTheSaveAndKeepsTheOldFile) {
    const size_t steps = StepsOfAWholeSave().steps.size();
    for (const uint32_t error : {uint32_t{ERROR_DISK_FULL}, uint32_t{ERROR_SHARING_VIOLATION}}) {
        for (size_t k = 1; k <= steps; ++k) {
            const std::string where = "step " + std::to_string(k) + " failed with " + std::to_string(error);
            SCOPED_TRACE(where);
            const std::string target = Target("failed-" + std::to_string(error) + "-" + std::to_string(k) + ".ini");
            auto c = NewCatalogue(source_);
            StepHook hook;
            hook.stopAt = static_cast<int>(k);
            hook.error = error;
            {
                HookInstalled installed(hook);
                EXPECT_EQ(HRESULT_FROM_WIN32(error), Save(Path::Engine, c.get(), target));
            }
            EXPECT_EQ(kOld, ReadBytes(target));
            EXPECT_EQ(0, ScratchFiles(target)) << "a scratch file is left";
            // Nothing of the failed save is answered from memory either.
            EXPECT_EQ(oldValues_, Load(Path::Engine, target));
            // And the next save goes through.
            EXPECT_EQ(S_OK, Save(Path::Engine, c.get(), target));
            EXPECT_EQ(newBytes_, ReadBytes(target));
        }
    }
}

TEST_F(SaveFault, AProcessEndedAtAnyStepLeavesTheOldFile) {
    const size_t steps = StepsOfAWholeSave().steps.size();
    std::vector<HANDLE> children;
    std::vector<std::string> targets;
    for (size_t k = 1; k <= steps; ++k) {
        targets.push_back(Target("killed-" + std::to_string(k) + ".ini"));
        children.push_back(StartChild("save-killed-at", {std::to_string(k), source_, targets.back()}));
    }
    std::string left;
    for (size_t k = 1; k <= steps; ++k) {
        const std::string where = "ended at step " + std::to_string(k);
        EXPECT_EQ(kKilledExitCode, WaitForChild(children[k - 1])) << where;
        CloseHandle(children[k - 1]);
        const std::string& target = targets[k - 1];
        ExpectOldOrNew(ReadBytes(target), where);
        left += " " + std::to_string(ScratchFiles(target));
        // The next save replaces it and removes what the ended one left.
        auto c = NewCatalogue(source_);
        EXPECT_EQ(S_OK, Save(Path::Engine, c.get(), target)) << where;
        EXPECT_EQ(newBytes_, ReadBytes(target)) << where;
        EXPECT_EQ(0, ScratchFiles(target)) << where << ": the scratch file of the ended save is still there";
    }
    std::printf("scratch files left by a process ended at each step:%s (removed by the next save)\n", left.c_str());
}

// The reason for the engine: what kernel32's profile functions leave on disk
// when a save through them stops between two of its writes.
TEST_F(SaveFault, Kernel32PathDemonstration_StoppedBetweenWritesTheCatalogueLoadsEmptyOrMixed) {
    ASSERT_TRUE(WriteWatch::Install());
    const std::string target = Target("kernel32.ini");
    auto c = NewCatalogue(source_);
    WriteWatch::target = target;
    WriteWatch::held.clear();
    ASSERT_EQ(S_OK, Save(Path::Kernel32, c.get(), target));
    WriteWatch::target.clear();
    const std::vector<std::string> held = WriteWatch::held;
    ASSERT_EQ(3u * 8u + 3u, held.size()) << "one write per key and three for the collection";

    int neither = 0, loadsEmpty = 0, mixed = 0;
    for (size_t k = 0; k + 1 < held.size(); ++k) {
        if (held[k] != kOld && held[k] != newBytes_) ++neither;
        const Loaded after = Load(Path::Kernel32, folder_.Write("after-" + std::to_string(k + 1) + ".ini", held[k]));
        if (after.entries.empty()) ++loadsEmpty;
        const std::string text = NarrowText(held[k]);
        if (text.find("Name=Old") != std::string::npos && text.find("Name=New") != std::string::npos) ++mixed;
    }
    std::printf("kernel32 path, stopped after write k = 1..%zu of %zu: %d files neither old nor new, %d load no "
                "entries, %d hold old and new entries\n",
                held.size() - 1, held.size(), neither, loadsEmpty, mixed);
    EXPECT_EQ(static_cast<int>(held.size()) - 1, neither);
    EXPECT_GT(loadsEmpty, 0);
    EXPECT_GT(mixed, 0);

    // And a process really ended there: after "Name" and "Count" = 0, the
    // catalogue that held three entries loads none.
    const std::string killed = Target("kernel32-killed.ini");
    const HANDLE child = StartChild("kernel32-save-killed-after", {"2", source_, killed});
    EXPECT_EQ(kKilledExitCode, WaitForChild(child));
    CloseHandle(child);
    const std::string bytes = ReadBytes(killed);
    EXPECT_NE(kOld, bytes);
    EXPECT_NE(newBytes_, bytes);
    EXPECT_TRUE(Load(Path::Kernel32, killed).entries.empty()) << Escape(bytes);
}

}  // namespace
}  // namespace windows_profile_test
