// Many threads at once on the module: catalogues loaded and saved in files
// that they share, with one strings file for all of them, and the first
// creation of class factories racing DllCanUnloadNow. Bounded in time
// (COMOBJS_STRESS_SECONDS, default 2 per test); built for ThreadSanitizer,
// which reports any unordered access these runs reach.
//
// Every value a writer saves carries its version tag, so a load can check
// that it saw wholly one committed version: the collection's name, its
// Count and each entry's values all name the same version.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/class_factory.h"
#include "kit/hresult.h"
#include "kit/interface_traits.h"
#include "kit/module.h"
#include "kit/object_wrappers.h"
#include "tests/runstrings/catalogue_objects.h"

namespace stress_test {

const IID IID_IStress = {0x7e571003, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

struct IStress : IUnknown {
    STDMETHOD(Value)(LONG* out) = 0;
};

}  // namespace stress_test

KIT_DECLARE_INTERFACE(stress_test::IStress, IUnknown, stress_test::IID_IStress)

namespace catalogue_test {
namespace {

using stress_test::IID_IStress;
using stress_test::IStress;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds RunTime() {
    const char* text = std::getenv("COMOBJS_STRESS_SECONDS");
    const double seconds = text ? std::atof(text) : 2.0;
    return std::chrono::milliseconds(static_cast<long long>((seconds > 0 ? seconds : 2.0) * 1000));
}

unsigned Threads() {
    const char* text = std::getenv("COMOBJS_STRESS_THREADS");
    const int n = text ? std::atoi(text) : 32;
    return n > 1 ? unsigned(n) : 32u;
}

// Lets the threads of a run start together.
class StartLine {
public:
    explicit StartLine(unsigned n) : waiting_(n) {}
    void Arrive() {
        waiting_.fetch_sub(1);
        while (waiting_.load() > 0) std::this_thread::yield();
    }

private:
    std::atomic<int> waiting_;
};

// ---- Versions of a catalogue ----

const char kStringsText[] = "C:\\Shared\\tool.exe";

// Version `v` of catalogue `tag`: 1 to 4 entries whose values carry the tag
// and the version.
struct Version {
    std::string tag;
    long v;

    std::string Name() const { return tag + " v" + std::to_string(v); }
    LONG Entries() const { return LONG(1 + v % 4); }
    EntryValues Entry(LONG i) const {
        EntryValues e;
        e.name = Name() + " e" + std::to_string(i);
        e.id = LONG(v * 10 + i);
        e.moduleId = LONG(v);
        e.exe = kStringsText;  // "@1" in the file, from the shared strings file
        e.params = "/v " + std::to_string(v);
        e.title = "Title\r\n" + Name();
        e.message = "#" + std::to_string(v) + " message";
        e.vuvedId = LONG(-v);
        return e;
    }
};

// Version `ver` as a catalogue file's text, in section "Stress.RunStrings".
std::string VersionText(const Version& ver) {
    std::string ini = "[:Strings]\r\nFileName=.\\texts.ini\r\n[Stress.RunStrings]\r\nName=" + ver.Name() +
                      "\r\nCount=" + std::to_string(ver.Entries()) + "\r\n";
    for (LONG i = 0; i < ver.Entries(); ++i) {
        const EntryValues v = ver.Entry(i);
        std::string title = v.title;
        for (char& c : title) c = c == '\r' ? '\xA4' : c == '\n' ? '\xA6' : c;
        ini += "[Stress.RunStrings.RunString:" + std::to_string(i) + "]\r\nName=" + v.name +
               "\r\nID=" + std::to_string(v.id) + "\r\nModuleID=" + std::to_string(v.moduleId) +
               "\r\nExe=@1\r\nParams=" + v.params + "\r\nDisplayTitle=" + title +
               "\r\nDisplayMessage=" + v.message + "\r\nVuvedID=" + std::to_string(v.vuvedId) + "\r\n";
    }
    return ini;
}

// Writes version `ver` into `file` through the module's objects: the
// version is loaded from a source file of the writer's own, then saved.
HRESULT SaveVersion(const testing_support::LoadedModule& module, const std::string& source, const std::string& file,
                    const Version& ver) {
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out << VersionText(ver);
        if (!out.good()) return E_FAIL;
    }
    auto c = module.Create<DIBraktRunStrings2>(CLSID_BraktRunStrings, IID_DIBraktRunStrings2);
    if (!c) return E_FAIL;
    RETURN_IF_FAILED(IniLoad(c.get(), source, "Stress", -1));
    if (Name(c.get()) != ver.Name() || Count(c.get()) != ver.Entries()) return E_UNEXPECTED;
    return IniSave(c.get(), file, "Stress", -1);
}

// What one load saw: the version it names, or an explanation of the mix.
struct Seen {
    long v = -1;
    std::string problem;
};

Seen LoadAndCheck(const testing_support::LoadedModule& module, const std::string& file, const std::string& tag) {
    Seen seen;
    auto c = module.Create<DIBraktRunStrings2>(CLSID_BraktRunStrings, IID_DIBraktRunStrings2);
    if (!c) {
        seen.problem = "no collection";
        return seen;
    }
    const HRESULT hr = IniLoad(c.get(), file, "Stress", -1);
    if (hr != S_OK) {
        seen.problem = "IniLoad gave " + std::to_string(hr);
        return seen;
    }
    const std::string name = Name(c.get());
    const std::string prefix = tag + " v";
    if (name.compare(0, prefix.size(), prefix) != 0) {
        seen.problem = "name \"" + name + "\"";
        return seen;
    }
    const Version ver{tag, std::atol(name.c_str() + prefix.size())};
    if (ver.Name() != name) {
        seen.problem = "name \"" + name + "\"";
        return seen;
    }
    const std::vector<EntryValues> entries = Entries(c.get());
    if (LONG(entries.size()) != ver.Entries()) {
        seen.problem = name + " with " + std::to_string(entries.size()) + " entries";
        return seen;
    }
    for (LONG i = 0; i < ver.Entries(); ++i) {
        if (!(entries[size_t(i)] == ver.Entry(i))) {
            std::ostringstream out;
            out << name << " entry " << i << " " << entries[size_t(i)];
            seen.problem = out.str();
            return seen;
        }
    }
    seen.v = ver.v;
    return seen;
}

class CatalogueStress : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // One strings file for every catalogue; each catalogue names it.
        folder_.Write("texts.ini", std::string("[(%s)::Strings]\r\n1=") + kStringsText + "\r\n");
    }
    std::string Catalogue(const std::string& name) {
        const std::string file = folder_.Path(name);
        // Written through the profile functions so that Wine's and Linux's
        // spelling of the file are the same.
        WritePrivateProfileStringA(":Strings", "FileName", ".\\texts.ini", file.c_str());
        return file;
    }

    struct Figures {
        std::atomic<long> loads{0};
        std::atomic<long> saves{0};
        std::mutex mutex;
        std::set<std::string> versionsSeen;
        std::vector<std::string> problems;

        void Problem(const std::string& p) {
            std::lock_guard<std::mutex> lock(mutex);
            if (problems.size() < 10) problems.push_back(p);
        }
        void Saw(const std::string& tag, long v) {
            std::lock_guard<std::mutex> lock(mutex);
            versionsSeen.insert(tag + " v" + std::to_string(v));
        }
    };

    // `files` catalogues, each saved by `writersPerFile` threads in turn
    // with rising versions while the remaining threads load them all (or,
    // when `readersShareFiles` is false, load catalogues of their own that
    // nobody writes, while each writer loads back what it saved). Also polls
    // DllCanUnloadNow throughout.
    void Run(int files, int writersPerFile, bool readersShareFiles = true) {
        const auto& mod = module();
        std::vector<std::string> paths;
        std::vector<std::string> tags;
        for (int f = 0; f < files; ++f) {
            tags.push_back("cat" + std::to_string(f));
            paths.push_back(Catalogue(tags.back() + ".ini"));
            ASSERT_EQ(S_OK, SaveVersion(mod, folder_.Path("first.ini"), paths.back(), Version{tags.back(), 0}));
        }
        std::vector<std::string> readPaths = paths;
        std::vector<std::string> readTags = tags;
        if (!readersShareFiles) {
            readPaths.clear();
            readTags.clear();
            for (int f = 0; f < files; ++f) {
                readTags.push_back("still" + std::to_string(f));
                readPaths.push_back(Catalogue(readTags.back() + ".ini"));
                ASSERT_EQ(S_OK, SaveVersion(mod, folder_.Path("first.ini"), readPaths.back(),
                                            Version{readTags.back(), f + 1}));
            }
        }
        const unsigned threads = Threads();
        const unsigned writers = unsigned(files * writersPerFile);
        ASSERT_LT(writers, threads);
        Figures figures;
        std::atomic<long> nextVersion{1};
        std::atomic<bool> stop{false};
        StartLine start(threads + 1);
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                CoInitialize(nullptr);
                const std::string source = folder_.Path("source-" + std::to_string(t) + ".ini");
                start.Arrive();
                for (unsigned round = 0; !stop.load(); ++round) {
                    if (t < writers) {
                        const size_t f = t % unsigned(files);
                        const Version ver{tags[f], nextVersion.fetch_add(1)};
                        const HRESULT hr = SaveVersion(mod, source, paths[f], ver);
                        if (hr != S_OK) figures.Problem(ver.Name() + ": IniSave gave " + std::to_string(hr));
                        figures.saves.fetch_add(1);
                        if (!readersShareFiles) {
                            const Seen seen = LoadAndCheck(mod, paths[f], tags[f]);
                            if (seen.v != ver.v) figures.Problem(ver.Name() + " loaded back: " + seen.problem);
                            else figures.Saw(tags[f], seen.v);
                            figures.loads.fetch_add(1);
                        }
                    } else {
                        const size_t f = (t + round) % unsigned(files);
                        const Seen seen = LoadAndCheck(mod, readPaths[f], readTags[f]);
                        if (seen.v < 0) figures.Problem(readPaths[f] + ": " + seen.problem);
                        else figures.Saw(readTags[f], seen.v);
                        figures.loads.fetch_add(1);
                    }
                }
                CoUninitialize();
            });
        }
        // The unload question from one more thread while objects come and go.
        std::atomic<long> unloadAnswers{0};
        std::thread poller([&] {
            start.Arrive();
            while (!stop.load()) {
                const HRESULT hr = mod.canUnloadNow();
                if (hr != S_OK && hr != S_FALSE) figures.Problem("DllCanUnloadNow gave " + std::to_string(hr));
                unloadAnswers.fetch_add(1);
                std::this_thread::yield();
            }
        });
        const auto began = Clock::now();
        std::this_thread::sleep_for(RunTime());
        stop = true;
        for (auto& th : pool) th.join();
        poller.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

        // Whatever the order of the saves, each file now holds one of them.
        for (int f = 0; f < files; ++f) {
            const Seen last = LoadAndCheck(mod, paths[size_t(f)], tags[size_t(f)]);
            EXPECT_GE(last.v, 0) << paths[size_t(f)] << " after the run: " << last.problem;
        }
        for (const std::string& p : figures.problems) ADD_FAILURE() << p;
        EXPECT_GT(figures.loads.load(), 0);
        std::printf("%u threads, %.1f s: %ld loads (%.0f loads/s), %ld saves, %zu versions checked, "
                    "%ld unload answers\n",
                    threads, seconds, figures.loads.load(), double(figures.loads.load()) / seconds,
                    figures.saves.load(), figures.versionsSeen.size(), unloadAnswers.load());
        RecordProperty("loads", int(figures.loads.load()));
        RecordProperty("versions_checked", int(figures.versionsSeen.size()));
    }
};

// Writers each on a file of their own, readers on files nobody writes, all
// sharing the strings file, the string-list cache and the profile functions.
TEST_F(CatalogueStress, LoadsAndSavesOfSeparateFilesSeeEveryValue) { Run(4, 1, false); }

// Readers of every file, one writer of its own per file: each load sees
// wholly one committed version.
TEST_F(CatalogueStress, LoadsSeeWhollyOneVersionWhileAnotherThreadSaves) { Run(4, 1); }

// Two writers per file as well: concurrent saves never leave a mix.
TEST_F(CatalogueStress, ConcurrentSavesIntoOneFileLeaveOneOfThem) { Run(3, 2); }

// ---- First creation of class factories, racing the unload question ----

const CLSID CLSID_StressA = {0x7e571001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
const CLSID CLSID_StressB = {0x7e571002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

// An object whose construction writes state that a thread using it reads:
// seeing the factory must mean seeing everything built before it.
template <const CLSID* pclsid>
class StressObject : public IStress,
                     public kit::CComObjectRootEx<kit::CComMultiThreadModel>,
                     public kit::CComCoClass<StressObject<pclsid>, pclsid> {
    KIT_BEGIN_INTERFACE_TABLE(StressObject)
    KIT_INTERFACE(IStress)
    KIT_END_INTERFACE_TABLE()

public:
    HRESULT FinalConstruct() {
        value_ = 42;
        return S_OK;
    }
    STDMETHOD(Value)(LONG* out) override {
        *out = value_;
        return S_OK;
    }

private:
    LONG value_ = 0;
};

kit::ObjectMapEntry* StressMap() {
    static kit::ObjectMapEntry map[] = {
        KIT_OBJECT_ENTRY(CLSID_StressA, StressObject<&CLSID_StressA>, nullptr),
        KIT_OBJECT_ENTRY(CLSID_StressB, StressObject<&CLSID_StressB>, nullptr),
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    return map;
}

TEST(FactoryStress, FirstCreationRacesUseAndTheUnloadQuestion) {
    const unsigned threads = Threads() < 16 ? Threads() : 16;
    const auto deadline = Clock::now() + RunTime();
    long rounds = 0;
    std::atomic<long> problems{0};
    while (Clock::now() < deadline) {
        ++rounds;
        kit::Module().Init(StressMap(), nullptr, nullptr);
        StartLine start(threads + 1);
        std::atomic<bool> done{false};
        std::vector<std::thread> pool;
        std::vector<IUnknown*> factories(threads * 2, nullptr);
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                start.Arrive();
                for (int k = 0; k < 2; ++k) {
                    const CLSID& clsid = (t + unsigned(k)) % 2 ? CLSID_StressB : CLSID_StressA;
                    kit::ComPtr<IClassFactory> cf;
                    if (FAILED(kit::Module().GetClassObject(clsid, IID_IClassFactory, cf.put_void()))) {
                        problems.fetch_add(1);
                        continue;
                    }
                    kit::ComPtr<IStress> object;
                    LONG value = 0;
                    if (FAILED(cf->CreateInstance(nullptr, IID_IStress, object.put_void())) ||
                        FAILED(object->Value(&value)) || value != 42) {
                        problems.fetch_add(1);
                    }
                    kit::ComPtr<IUnknown> identity;
                    cf->QueryInterface(IID_IUnknown, identity.put_void());
                    factories[t * 2 + unsigned(k)] = identity.get();
                }
            });
        }
        std::thread poller([&] {
            start.Arrive();
            while (!done.load()) {
                const LONG locks = kit::Module().GetLockCount();
                if (locks < 0) problems.fetch_add(1);
            }
        });
        for (auto& th : pool) th.join();
        done = true;
        poller.join();
        // One factory per class, whatever the race.
        std::set<IUnknown*> distinct(factories.begin(), factories.end());
        EXPECT_EQ(2u, distinct.size()) << "round " << rounds;
        EXPECT_EQ(0, kit::Module().GetLockCount()) << "round " << rounds;
        kit::Module().Term();
    }
    EXPECT_EQ(0, problems.load());
    std::printf("%ld rounds of first factory creation with %u threads\n", rounds, threads);
}

}  // namespace
}  // namespace catalogue_test
