// Load and save of generated run-string catalogues (1,000, 10,000 and
// 100,000 entries) through the module's collection objects, as a host uses
// them, compared with the profile engine's bare parse and bare write of the
// same file. Prints entries per second, the growth of the time per entry from
// one size to the next, the peak memory per loaded entry, and the ratios.
//
// Built twice: natively over Google Benchmark, and (COMOBJS_BENCH_PLAIN) as
// a plain timing program for Windows, run under Wine, where the profile
// functions are the system's and only the load and save are timed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"
#include "platform/windows_api.h"

#ifndef COMOBJS_BENCH_PLAIN
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "platform/profile/profile_engine.h"
#endif

namespace {

namespace fs = std::filesystem;

// ---- The catalogue ----

struct Key {
    std::string section, key, value;
};

// Every key of an n-entry catalogue in file order.
std::vector<Key> CatalogueKeys(size_t n) {
    std::vector<Key> keys;
    keys.reserve(2 + 8 * n);
    keys.push_back({"RunStrings", "Name", "Generated catalogue"});
    keys.push_back({"RunStrings", "Count", std::to_string(n)});
    for (size_t i = 0; i < n; ++i) {
        const std::string s = "RunStrings.RunString:" + std::to_string(i);
        const std::string k = std::to_string(i);
        keys.push_back({s, "Name", "Tool " + k});
        keys.push_back({s, "ID", k});
        keys.push_back({s, "ModuleID", std::to_string(i % 7)});
        keys.push_back({s, "Exe", "C:\\Programs\\Tools\\tool" + k + ".exe"});
        keys.push_back({s, "Params", "/run " + k + " /quiet"});
        keys.push_back({s, "DisplayTitle", "Tool number " + k});
        keys.push_back({s, "DisplayMessage", "Starts tool " + k + "."});
        keys.push_back({s, "VuvedID", std::to_string(i % 3)});
    }
    return keys;
}

std::string CatalogueText(size_t n) {
    std::string text;
    std::string section;
    for (const Key& k : CatalogueKeys(n)) {
        if (k.section != section) {
            section = k.section;
            text += "[" + section + "]\r\n";
        }
        text += k.key + "=" + k.value + "\r\n";
    }
    return text;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// ---- The module ----

BSTR WideText(const std::string& ascii) {
    std::vector<OLECHAR> w(ascii.begin(), ascii.end());
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

class Module {
public:
    Module() {
        handle_ = LoadLibraryA(COMOBJS_MODULE_PATH);
        if (!handle_) return;
        using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
        auto get = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(handle_, "DllGetClassObject")));
        if (get) get(CLSID_BraktRunStrings, IID_IClassFactory, factory_.put_void());
    }
    bool ok() const { return factory_.get() != nullptr; }

    kit::ComPtr<IOrvexPropStorage> NewCollection() const {
        kit::ComPtr<IOrvexPropStorage> c;
        if (factory_) factory_->CreateInstance(nullptr, IID_IOrvexPropStorage, c.put_void());
        return c;
    }

private:
    HMODULE handle_ = nullptr;
    kit::ComPtr<IClassFactory> factory_;
};

Module& TheModule() {
    static Module module;
    return module;
}

struct Call {
    BSTR file, prefix;
    explicit Call(const fs::path& path) : file(WideText(path.string())), prefix(WideText("^")) {}
    ~Call() {
        SysFreeString(file);
        SysFreeString(prefix);
    }
};

HRESULT LoadInto(IOrvexPropStorage* c, const fs::path& path) {
    Call call(path);
    return c->IniLoad(call.file, call.prefix, -1);
}

HRESULT SaveFrom(IOrvexPropStorage* c, const fs::path& path) {
    Call call(path);
    return c->IniSave(call.file, call.prefix, -1);
}

LONG CountOf(IOrvexPropStorage* c) {
    kit::ComPtr<DIBraktRunStrings> list;
    LONG n = -1;
    if (SUCCEEDED(c->QueryInterface(IID_DIBraktRunStrings, list.put_void()))) list->get_Count(&n);
    return n;
}

fs::path Workspace() {
    static const fs::path folder = [] {
        std::random_device random;
        fs::path p = fs::temp_directory_path() / ("comobjs-catalogue-bench-" + std::to_string(random()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

fs::path SourceFile(size_t n) { return Workspace() / ("catalogue-" + std::to_string(n) + ".ini"); }

const size_t kSizes[] = {1000, 10000, 100000};

}  // namespace

#ifdef COMOBJS_BENCH_PLAIN

// ---- Windows under Wine: one timed load and save per size ----

int main(int argc, char** argv) {
    std::vector<size_t> sizes = {1000, 10000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    CoInitialize(nullptr);
    if (!TheModule().ok()) {
        std::fprintf(stderr, "cannot load %s\n", COMOBJS_MODULE_PATH);
        return 1;
    }
    // One line per finished step, so that a run stopped after a time budget
    // still reports the steps it finished.
    for (size_t n : sizes) {
        const fs::path source = SourceFile(n);
        WriteBytes(source, CatalogueText(n));
        // Wine re-reads a file on every call while it is younger than about 2 s.
        fs::last_write_time(source, fs::file_time_type::clock::now() - std::chrono::hours(1));
        using Clock = std::chrono::steady_clock;
        auto c = TheModule().NewCollection();
        auto t0 = Clock::now();
        const HRESULT loaded = LoadInto(c.get(), source);
        const double load = std::chrono::duration<double>(Clock::now() - t0).count();
        if (FAILED(loaded) || CountOf(c.get()) != static_cast<LONG>(n)) {
            std::fprintf(stderr, "load of %zu entries: 0x%08lx, count %ld\n", n, static_cast<unsigned long>(loaded),
                         static_cast<long>(CountOf(c.get())));
            return 1;
        }
        std::printf("RESULT load %zu %.3f %.0f\n", n, load, n / load);
        std::fflush(stdout);
        const fs::path out = Workspace() / ("saved-" + std::to_string(n) + ".ini");
        t0 = Clock::now();
        const HRESULT saved = SaveFrom(c.get(), out);
        const double save = std::chrono::duration<double>(Clock::now() - t0).count();
        if (FAILED(saved)) {
            std::fprintf(stderr, "save of %zu entries: 0x%08lx\n", n, static_cast<unsigned long>(saved));
            return 1;
        }
        std::printf("RESULT save %zu %.3f %.0f\n", n, save, n / save);
        std::fflush(stdout);
    }
    std::error_code ignored;
    fs::remove_all(Workspace(), ignored);
    return 0;
}

#else

// ---- Native: Google Benchmark ----

namespace {

// A fresh copy of the source under a name of its own, so that every
// iteration parses the file (the profile engine keeps parsed copies of files
// it has seen unchanged).
fs::path FreshCopy(size_t n) {
    const fs::path work = Workspace() / ("work-" + std::to_string(n) + ".ini");
    const fs::path next = Workspace() / ("work-" + std::to_string(n) + ".next");
    fs::copy_file(SourceFile(n), next, fs::copy_options::overwrite_existing);
    fs::rename(next, work);
    return work;
}

void EnsureSource(size_t n) {
    if (!fs::exists(SourceFile(n))) WriteBytes(SourceFile(n), CatalogueText(n));
}

void BM_Load(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    EnsureSource(n);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = FreshCopy(n);
        auto c = TheModule().NewCollection();
        state.ResumeTiming();
        if (FAILED(LoadInto(c.get(), file))) state.SkipWithError("IniLoad failed");
        state.PauseTiming();
        if (CountOf(c.get()) != static_cast<LONG>(n)) state.SkipWithError("wrong count");
        c = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_Save(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    EnsureSource(n);
    auto c = TheModule().NewCollection();
    if (FAILED(LoadInto(c.get(), SourceFile(n)))) state.SkipWithError("IniLoad failed");
    const fs::path out = Workspace() / ("saved-" + std::to_string(n) + ".ini");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
        if (FAILED(SaveFrom(c.get(), out))) state.SkipWithError("IniSave failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_BareParse(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    EnsureSource(n);
    char buffer[32];
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = FreshCopy(n).string();
        state.ResumeTiming();
        profile::ScopeEnter();
        profile::GetString("RunStrings", "Count", "", buffer, sizeof buffer, file.c_str());
        profile::ScopeLeave();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_BareWrite(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<Key> keys = CatalogueKeys(n);
    const std::string out = (Workspace() / ("bare-" + std::to_string(n) + ".ini")).string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
        uint32_t error = 0;
        profile::ScopeEnter();
        for (const Key& k : keys) profile::WriteString(k.section.c_str(), k.key.c_str(), k.value.c_str(), out.c_str(), &error);
        if (profile::ScopeLeave() != 0) state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// Keeps the time per iteration of every benchmark for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations <= 0) continue;
            // The fastest repetition, the one least disturbed by the rest of
            // the machine; the median when only aggregates are reported.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            const double t = r.real_accumulated_time / static_cast<double>(r.iterations);
            const std::string name = r.run_name.function_name + "/" + r.run_name.args;
            auto it = seconds.find(name);
            if (it == seconds.end() || t < it->second) seconds[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Get(const char* what, size_t n) const {
        auto it = seconds.find(std::string(what) + "/" + std::to_string(n));
        return it == seconds.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> seconds;
};

// The peak resident size, in KiB, of a fresh process that loads `file` into
// a collection ("-": creates the collection only).
long PeakKiB(const std::string& file) {
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    if (error) return -1;
    const std::string command = "'" + self + "' --measure-peak='" + file + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    long kib = -1;
    if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
    pclose(p);
    return kib;
}

int MeasurePeak(const char* file) {
    auto c = TheModule().NewCollection();
    if (!c) return 1;
    if (std::strcmp(file, "-") != 0 && FAILED(LoadInto(c.get(), file))) return 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", static_cast<long>(usage.ru_maxrss));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char kPeak[] = "--measure-peak=";
    if (argc == 2 && std::strncmp(argv[1], kPeak, sizeof kPeak - 1) == 0) return MeasurePeak(argv[1] + sizeof kPeak - 1);
    if (!TheModule().ok()) {
        std::fprintf(stderr, "cannot load %s\n", COMOBJS_MODULE_PATH);
        return 1;
    }
    for (size_t n : kSizes) {
        const auto arg = static_cast<int64_t>(n);
        benchmark::RegisterBenchmark("load", BM_Load)->Arg(arg)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("save", BM_Save)->Arg(arg)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("bare_parse", BM_BareParse)->Arg(arg)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("bare_write", BM_BareWrite)->Arg(arg)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    const long baseline = PeakKiB("-");
    std::printf("\n%-8s %14s %14s %8s %8s %10s %10s %12s\n", "entries", "load entries/s", "save entries/s", "load x",
                "save x", "load/parse", "save/write", "peak B/entry");
    double previousLoad = 0, previousSave = 0;
    for (size_t n : kSizes) {
        const double load = collector.Get("load", n), save = collector.Get("save", n);
        const double parse = collector.Get("bare_parse", n), write = collector.Get("bare_write", n);
        if (load <= 0 || save <= 0) continue;
        const long peak = PeakKiB(SourceFile(n).string());
        const double perEntryLoad = load / n, perEntrySave = save / n;
        // Growth of the time per entry from the previous size (1.00: linear).
        const double loadGrowth = previousLoad > 0 ? perEntryLoad / previousLoad : 0;
        const double saveGrowth = previousSave > 0 ? perEntrySave / previousSave : 0;
        std::printf("%-8zu %14.0f %14.0f %8.2f %8.2f %10.2f %10.2f %12.0f\n", n, n / load, n / save, loadGrowth,
                    saveGrowth, parse > 0 ? load / parse : 0, write > 0 ? save / write : 0,
                    peak > 0 && baseline > 0 ? (peak - baseline) * 1024.0 / n : 0.0);
        previousLoad = perEntryLoad;
        previousSave = perEntrySave;
    }
    std::printf("load x, save x: time per entry against the previous size; load/parse, save/write: against the\n"
                "profile engine's bare parse and bare write of the same catalogue.\n");
    std::error_code ignored;
    fs::remove_all(Workspace(), ignored);
    benchmark::Shutdown();
    return 0;
}

#endif
