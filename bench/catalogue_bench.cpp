// Catalogue load and save through the module's collection objects, as a host
// uses them, at 1,000 to 1,000,000 entries, beside what bounds them from
// below and what peers do with the same file:
//
//  - the profile engine's bare parse of the file and bare write of its keys;
//  - the floor: read the file and split it with memchr into string views;
//    format the same lines into one buffer and write it once;
//  - the floor with objects: the floor parse plus what any load that hands
//    out the objects must add (an object an entry, a BSTR per text, numbers
//    parsed), and the lines formatted from those values and written once;
//  - inih's C++ INIReader and Python's configparser parsing the file.
//
// Prints the time per entry of each, the ratios, the growth of the time per
// entry per size step (1.00: linear) and the peak memory after a load, split
// into what the document and file took and what the objects keep. Every
// figure is the best of a few runs, measured in this one run.
//
//   catalogue_bench [--sizes=1000,10000,...] [--quick]
//   catalogue_bench --profile=N   one load and one save of N entries, for
//                                 bench/profile_catalogue_load.sh (callgrind
//                                 collects inside ProfiledLoad and ProfiledSave)
//
// Run by bench/run_catalogue_bench.sh, never by the tests.
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/catalogue_file.h"
#include "bench/catalogue_floor.h"
#include "bench/catalogue_module.h"
#include "bench/catalogue_workloads.h"
#include "bench/entry_size.h"
#include "kit/variant.h"
#include "platform/profile_api.h"

#ifdef COMOBJS_BENCH_INIH
#include <INIReader.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace catalogue_bench;
using Clock = std::chrono::steady_clock;

bool quick = false;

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

// A fresh copy of `source` under the same name, so that every run parses
// the file again (the engine keeps parsed copies of files it saw unchanged).
std::string FreshCopyOf(const fs::path& source, const std::string& tag) {
    const fs::path work = Workspace() / ("work-" + tag + ".ini");
    const fs::path next = Workspace() / ("work-" + tag + ".next");
    fs::copy_file(source, next, fs::copy_options::overwrite_existing);
    fs::rename(next, work);
    return work.string();
}
std::string FreshCopy(size_t n) { return FreshCopyOf(SourceFile(n), std::to_string(n)); }

// The best time of a few runs of `run`, each after an untimed `prepare`: at
// least two runs, more while they add up to less than a second, none after
// fifteen seconds.
double Best(const std::function<void()>& prepare, const std::function<bool()>& run) {
    double best = 0, total = 0;
    for (int runs = 0; runs < (quick ? 1 : 5); ++runs) {
        if (runs >= 2 && total >= 1.0) break;
        if (total >= 15.0) break;
        prepare();
        const auto t0 = Clock::now();
        const bool ok = run();
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!ok) return -1;
        total += t;
        if (runs == 0 || t < best) best = t;
    }
    return best;
}

struct Figures {
    size_t entries = 0;
    double fileBytes = 0;
    double load = 0, parse = 0, floorParse = 0, floorObjects = 0, inih = -1, python = -1;
    double floorEntries = 0;              // the floor with objects as the contract has it
    double loadReferences = 0, loadTwin = 0;  // a third of the titles "@k", and the same bytes without
    FindFigures finds;
    double save = 0, engineWrite = 0, floorWrite = 0, floorObjectsWrite = 0;
    double peak = -1, objects = -1;  // bytes
};

double ConfigParser(const std::string& file) {
    const std::string command = "python3 '" COMOBJS_BENCH_DIR "/catalogue_configparser.py' '" + file + "' " +
                                (quick ? "1" : "2") + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    pclose(p);
    return seconds;
}

// The peak resident size, and the heap the objects keep, of a fresh process
// that loads the file.
bool MeasureMemory(const std::string& file, Figures& f) {
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    if (error) return false;
    FILE* p = popen(("'" + self + "' --measure-memory='" + file + "'").c_str(), "r");
    if (!p) return false;
    long long rise = 0, objects = 0;
    const bool ok = std::fscanf(p, "%lld %lld", &rise, &objects) == 2;
    pclose(p);
    if (ok) {
        f.peak = static_cast<double>(rise);
        f.objects = static_cast<double>(objects);
    }
    return ok;
}

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// In the child: the rise of the peak resident size over the load, and the
// heap still in use once the engine has let its copies go: the objects.
int MeasureMemoryChild(const char* file) {
    auto c = Module::Instance().NewCollection();
    if (!c) return 1;
    // A load of a small catalogue first, so that the code and tables a load
    // uses are paged in already: what is measured is the load's data.
    {
        const std::string small = std::string(file) + ".warm-up";
        std::ofstream(small, std::ios::binary | std::ios::trunc) << CatalogueText(3);
        auto warm = Module::Instance().NewCollection();
        const bool loaded = warm && SUCCEEDED(LoadInto(warm.get(), small));
        std::remove(small.c_str());
        ProfileWriteString(nullptr, nullptr, nullptr, nullptr);
        if (!loaded) return 1;
    }
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = StatusKiB("VmRSS");
    const size_t heap = HeapInUse();
    if (FAILED(LoadInto(c.get(), file))) return 1;
    const long peak = StatusKiB("VmHWM");
    ProfileWriteString(nullptr, nullptr, nullptr, nullptr);  // drops the engine's parsed copies
    const long long objects = static_cast<long long>(HeapInUse()) - static_cast<long long>(heap);
    std::printf("%lld %lld\n", (peak - before) * 1024LL, objects);
    return 0;
}

Figures Measure(size_t n) {
    Figures f;
    f.entries = n;
    const std::string text = CatalogueText(n);
    f.fileBytes = static_cast<double>(text.size());
    std::ofstream(SourceFile(n), std::ios::binary | std::ios::trunc) << text;
    std::string file;
    const auto fresh = [&] { file = FreshCopy(n); };

    kit::ComPtr<IOrvexPropStorage> c;
    f.load = Best([&] { fresh(); c = Module::Instance().NewCollection(); },
                  [&] { return SUCCEEDED(LoadInto(c.get(), file)) && CountOf(c.get()) == static_cast<LONG>(n); });
    f.parse = Best(fresh, [&] {
        char count[32];
        ProfileScopeEnter();
        ProfileGetString("RunStrings", "Count", "", count, sizeof count, file.c_str());
        return ProfileScopeLeave() == 0 && std::strtoul(count, nullptr, 10) == n;
    });
    std::unique_ptr<char[]> bytes;
    std::vector<FloorLine> lines;
    f.floorParse = Best(fresh, [&] { return FloorParse(file.c_str(), bytes, lines) && lines.size() == 2 + 8 * n; });
    bytes.reset();
    lines = std::vector<FloorLine>();
    EntryBlocks blocks;
    f.floorEntries = Best([&] { fresh(); blocks.Clear(); }, [&] {
        return FloorLoadEntryBlocks(file.c_str(), EntryObjectSize(), blocks) && blocks.blocks.size() == n;
    });
    blocks.Clear();
    FloorObjects objects;
    f.floorObjects = Best([&] { fresh(); objects.clear(); },
                          [&] { return FloorLoadObjects(file.c_str(), objects) && objects.size() == n; });
#ifdef COMOBJS_BENCH_INIH
    f.inih = Best(fresh, [&] { return INIReader(file).ParseError() == 0; });
#endif
    f.python = ConfigParser(SourceFile(n).string());

    // The same catalogue with references to a string list, and its twin.
    {
        const fs::path refs = Workspace() / ("references-" + std::to_string(n) + ".ini");
        const fs::path twin = Workspace() / ("twin-" + std::to_string(n) + ".ini");
        std::ofstream(Workspace() / kStringsFileName, std::ios::binary | std::ios::trunc) << StringsFileText();
        std::ofstream(refs, std::ios::binary | std::ios::trunc) << ReferencingCatalogueText(n, true);
        std::ofstream(twin, std::ios::binary | std::ios::trunc) << ReferencingCatalogueText(n, false);
        kit::ComPtr<IOrvexPropStorage> r;
        std::string work;
        const auto load = [&] { return SUCCEEDED(LoadInto(r.get(), work)) && CountOf(r.get()) == static_cast<LONG>(n); };
        f.loadReferences = Best([&] { work = FreshCopyOf(refs, "refs"); r = Module::Instance().NewCollection(); }, load);
        f.loadTwin = Best([&] { work = FreshCopyOf(twin, "twin"); r = Module::Instance().NewCollection(); }, load);
        r = nullptr;
        fs::remove(refs);
        fs::remove(twin);
    }

    // Finds in the collection just loaded: the first of each kind builds its index.
    if (!MeasureFinds(c.get(), n, f.finds)) f.finds = FindFigures();

    // Saves: of the loaded collection, of the same keys through the engine,
    // and of the same lines formatted and written once.
    const std::string out = (Workspace() / ("saved-" + std::to_string(n) + ".ini")).string();
    const auto clear = [&] { fs::remove(out); };
    f.save = Best(clear, [&] { return SUCCEEDED(SaveFrom(c.get(), out)); });
    c = nullptr;
    std::vector<FloorEntry> entries(n);
    for (size_t i = 0; i < n; ++i) {
        entries[i].section = EntrySection(i);
        for (size_t k = 0; k < kEntryKeyCount; ++k) entries[i].values[k] = EntryValue(k, i);
    }
    f.engineWrite = Best(clear, [&] {
        ProfileScopeEnter();
        ProfileWriteString("RunStrings", "Name", "Generated catalogue", out.c_str());
        ProfileWriteString("RunStrings", "Count", "0", out.c_str());
        for (const FloorEntry& e : entries)
            for (size_t k = 0; k < kEntryKeyCount; ++k)
                ProfileWriteString(e.section.c_str(), kEntryKeys[k], e.values[k].c_str(), out.c_str());
        ProfileWriteString("RunStrings", "Count", std::to_string(n).c_str(), out.c_str());
        return ProfileScopeLeave() == 0;
    });
    const std::string header = "[RunStrings]\r\nName=Generated catalogue\r\nCount=" + std::to_string(n) + "\r\n";
    f.floorWrite = Best(clear, [&] { return FloorWrite(out.c_str(), header, entries); });
    std::vector<std::string> sections(n);
    for (size_t i = 0; i < n; ++i) sections[i] = std::move(entries[i].section);
    entries = std::vector<FloorEntry>();
    f.floorObjectsWrite = Best(clear, [&] { return FloorWriteObjects(out.c_str(), header, sections, objects); });
    objects = FloorObjects();
    fs::remove(out);
    ProfileWriteString(nullptr, nullptr, nullptr, nullptr);

    MeasureMemory(SourceFile(n).string(), f);
    fs::remove(SourceFile(n));
    fs::remove(Workspace() / ("work-" + std::to_string(n) + ".ini"));
    return f;
}

double PerEntry(double seconds, size_t n) { return seconds > 0 ? seconds * 1e6 / n : 0; }
double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

void Print(const std::vector<Figures>& all) {
    std::printf("\nTime per entry (microseconds), best of the runs\n");
    std::printf("%-9s %6s %8s %8s %8s %8s %8s %8s | %8s %8s %8s %8s\n", "entries", "B/ent", "load", "engine",
                "floor", "floor", "inih", "cfgparse", "save", "engine", "floor", "floor");
    std::printf("%-9s %6s %8s %8s %8s %8s %8s %8s | %8s %8s %8s %8s\n", "", "", "", "parse", "parse", "+objects", "",
                "", "", "write", "write", "+objects");
    for (const Figures& f : all)
        std::printf("%-9zu %6.0f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f %8.3f\n", f.entries,
                    f.fileBytes / f.entries, PerEntry(f.load, f.entries), PerEntry(f.parse, f.entries),
                    PerEntry(f.floorParse, f.entries), PerEntry(f.floorObjects, f.entries),
                    PerEntry(f.inih, f.entries), PerEntry(f.python, f.entries), PerEntry(f.save, f.entries),
                    PerEntry(f.engineWrite, f.entries), PerEntry(f.floorWrite, f.entries),
                    PerEntry(f.floorObjectsWrite, f.entries));

    std::printf("\nRatios (goal: load/floor <= 3, save/floor <= 3, inih/load >= 3, growth <= 1.15)\n");
    std::printf("%-9s %10s %10s %9s %9s %10s %10s %8s %8s %8s\n", "entries", "load/floor", "load/parse", "inih/load",
                "py/load", "save/floor", "save/write", "load x", "save x", "parse x");
    const Figures* previous = nullptr;
    for (const Figures& f : all) {
        const auto growth = [&](double Figures::*field) {
            return previous ? Ratio(PerEntry(f.*field, f.entries), PerEntry(previous->*field, previous->entries)) : 0;
        };
        std::printf("%-9zu %10.2f %10.2f %9.2f %9.2f %10.2f %10.2f %8.2f %8.2f %8.2f\n", f.entries,
                    Ratio(f.load, f.floorParse), Ratio(f.load, f.parse), Ratio(f.inih, f.load), Ratio(f.python, f.load),
                    Ratio(f.save, f.floorWrite), Ratio(f.save, f.engineWrite), growth(&Figures::load),
                    growth(&Figures::save), growth(&Figures::parse));
        previous = &f;
    }
    std::printf("load x, save x, parse x: time per entry against the previous size (1.00: linear).\n");

    std::printf("\nAgainst the floor with objects (what a load that hands out the objects cannot avoid)\n");
    std::printf("%-9s %14s %14s %16s %16s\n", "entries", "load/floor+obj", "save/floor+obj", "load floor+obj/",
                "save floor+obj/");
    std::printf("%-9s %14s %14s %16s %16s\n", "", "", "", "floor", "floor");
    for (const Figures& f : all)
        std::printf("%-9zu %14.2f %14.2f %16.2f %16.2f\n", f.entries, Ratio(f.load, f.floorObjects),
                    Ratio(f.save, f.floorObjectsWrite), Ratio(f.floorObjects, f.floorParse),
                    Ratio(f.floorObjectsWrite, f.floorWrite));

    std::printf("\nThe floor with objects as the load's contract has it: a memchr line split, one block of the\n"
                "entry object's size (%zu bytes), five BSTRs widened, three numbers (goal: load <= 2 x it)\n",
                EntryObjectSize());
    std::printf("%-9s %10s %10s %12s %12s\n", "entries", "floor+ent", "load", "load/floor+ent", "floor+ent/floor");
    for (const Figures& f : all)
        std::printf("%-9zu %10.3f %10.3f %12.2f %12.2f\n", f.entries, PerEntry(f.floorEntries, f.entries),
                    PerEntry(f.load, f.entries), Ratio(f.load, f.floorEntries), Ratio(f.floorEntries, f.floorParse));

    std::printf("\nA third of the titles references \"@k\" to a string list in a strings file, against the same\n"
                "bytes without references (microseconds an entry)\n");
    std::printf("%-9s %10s %10s %10s\n", "entries", "with @", "without", "ratio");
    for (const Figures& f : all)
        std::printf("%-9zu %10.3f %10.3f %10.2f\n", f.entries, PerEntry(f.loadReferences, f.entries),
                    PerEntry(f.loadTwin, f.entries), Ratio(f.loadReferences, f.loadTwin));

    std::printf("\nFinds (microseconds; first: the find that builds the index; goal: < 1 us a find, build <= 0.3 x load)\n");
    std::printf("%-9s %10s %10s %10s %10s %10s %10s\n", "entries", "IDFind", "NameFind", "1st ID", "1st name",
                "ID build/", "name bld/");
    std::printf("%-9s %10s %10s %10s %10s %10s %10s\n", "", "", "", "", "", "load", "load");
    for (const Figures& f : all)
        std::printf("%-9zu %10.3f %10.3f %10.1f %10.1f %10.3f %10.3f\n", f.entries, f.finds.perID * 1e6,
                    f.finds.perName * 1e6, f.finds.firstID * 1e6, f.finds.firstName * 1e6,
                    Ratio(f.finds.firstID, f.load), Ratio(f.finds.firstName, f.load));

    std::printf("\nPeak memory of a load, over the process before it (bytes per entry; goal: document <= 2 x file)\n");
    std::printf("%-9s %8s %8s %10s %9s %12s\n", "entries", "file", "peak", "document", "objects", "document/file");
    for (const Figures& f : all) {
        if (f.peak < 0) {
            std::printf("%-9zu %8.0f %8s\n", f.entries, f.fileBytes / f.entries, "-");
            continue;
        }
        const double document = f.peak - f.objects;
        std::printf("%-9zu %8.0f %8.0f %10.0f %9.0f %12.2f\n", f.entries, f.fileBytes / f.entries, f.peak / f.entries,
                    document / f.entries, f.objects / f.entries, document / f.fileBytes);
    }
    std::printf("document: the peak less what the objects keep (the engine's copy, the file's bytes, what the load\n"
                "held while it ran); objects: the heap still in use once the engine has let its copies go.\n");
}

// A late-bound property get of an entry, as a script makes it.
void PrintLateBound() {
    const fs::path file = Workspace() / "late-bound.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << CatalogueText(3);
    auto c = Module::Instance().NewCollection();
    kit::ComPtr<DIBraktRunStrings> list;
    kit::UniqueVariant item;
    LateBoundFigures late;
    if (!c || FAILED(LoadInto(c.get(), file.string())) ||
        FAILED(c->QueryInterface(IID_DIBraktRunStrings, list.put_void())) || FAILED(list->get_Item(1, item.put())) ||
        item->vt != VT_DISPATCH || !MeasureLateBound(item->pdispVal, late))
        return;
    std::printf("\nLate-bound get of DisplayTitle: GetIDsOfNames %.0f ns, Invoke %.0f ns, both %.0f ns "
                "(GetIDsOfNames/Invoke %.2f)\n",
                late.getIDs * 1e9, late.invoke * 1e9, late.both * 1e9, Ratio(late.getIDs, late.invoke));
}

long MinorFaults() {
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// In a child process: the load of n entries as the benchmark times it (each
// load's memory fresh from the system), then with the allocator told to keep
// what is freed and one load made before, so that the timed load finds its
// pages mapped already. Prints both times and their page faults.
int FreshPagesChild(size_t n) {
    std::ofstream(SourceFile(n), std::ios::binary | std::ios::trunc) << CatalogueText(n);
    std::string file;
    kit::ComPtr<IOrvexPropStorage> c;
    long faults = 0;
    const auto timed = [&](double& best, long& bestFaults) {
        best = Best([&] { c = nullptr; file = FreshCopy(n); c = Module::Instance().NewCollection(); }, [&] {
            const long before = MinorFaults();
            const bool ok = SUCCEEDED(LoadInto(c.get(), file)) && CountOf(c.get()) == static_cast<LONG>(n);
            faults = MinorFaults() - before;
            return ok;
        });
        bestFaults = faults;
    };
    double fresh = 0, kept = 0;
    long freshFaults = 0, keptFaults = 0;
    timed(fresh, freshFaults);
    c = nullptr;
    ProfileWriteString(nullptr, nullptr, nullptr, nullptr);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
    {
        file = FreshCopy(n);
        auto warm = Module::Instance().NewCollection();
        if (FAILED(LoadInto(warm.get(), file))) return 1;
    }
    ProfileWriteString(nullptr, nullptr, nullptr, nullptr);
    timed(kept, keptFaults);
    c = nullptr;
    std::error_code ignored;
    fs::remove_all(Workspace(), ignored);
    std::printf("%.6f %ld %.6f %ld\n", fresh, freshFaults, kept, keptFaults);
    return fresh > 0 && kept > 0 ? 0 : 1;
}

void PrintFreshPages(size_t n) {
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    if (error) return;
    FILE* p = popen(("'" + self + "' --fresh-pages=" + std::to_string(n)).c_str(), "r");
    if (!p) return;
    double fresh = 0, kept = 0;
    long freshFaults = 0, keptFaults = 0;
    const bool ok = std::fscanf(p, "%lf %ld %lf %ld", &fresh, &freshFaults, &kept, &keptFaults) == 4;
    pclose(p);
    if (!ok) return;
    std::printf("\nFresh pages at %zu entries (a process of its own): the load as timed above, and with the\n"
                "allocator keeping freed memory after one load (microseconds an entry, page faults an entry)\n", n);
    std::printf("%12s %8s %12s %8s %18s\n", "fresh", "faults", "kept", "faults", "fresh-page share");
    std::printf("%12.3f %8.2f %12.3f %8.2f %17.0f%%\n", PerEntry(fresh, n), double(freshFaults) / n, PerEntry(kept, n),
                double(keptFaults) / n, fresh > 0 ? 100.0 * (fresh - kept) / fresh : 0.0);
}

// Kept out of line so that callgrind can collect inside them only.
__attribute__((noinline)) HRESULT ProfiledLoad(IOrvexPropStorage* c, const std::string& file) {
    return LoadInto(c, file);
}
__attribute__((noinline)) HRESULT ProfiledSave(IOrvexPropStorage* c, const std::string& file) {
    return SaveFrom(c, file);
}

int Profile(size_t n) {
    std::ofstream(SourceFile(n), std::ios::binary | std::ios::trunc) << CatalogueText(n);
    auto c = Module::Instance().NewCollection();
    const std::string out = (Workspace() / "saved.ini").string();
    const bool ok = SUCCEEDED(ProfiledLoad(c.get(), SourceFile(n).string())) &&
                    CountOf(c.get()) == static_cast<LONG>(n) && SUCCEEDED(ProfiledSave(c.get(), out));
    c = nullptr;
    std::error_code ignored;
    fs::remove_all(Workspace(), ignored);
    std::printf("%s: load and save of %zu entries\n", ok ? "done" : "FAILED", n);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char kMemory[] = "--measure-memory=";
    if (argc == 2 && std::strncmp(argv[1], kMemory, sizeof kMemory - 1) == 0)
        return MeasureMemoryChild(argv[1] + sizeof kMemory - 1);
    std::vector<size_t> sizes = {1000, 10000, 100000, 1000000};
    const char kFresh[] = "--fresh-pages=";
    if (argc == 2 && std::strncmp(argv[1], kFresh, sizeof kFresh - 1) == 0) {
        if (!Module::Instance().ok()) return 1;
        return FreshPagesChild(std::strtoul(argv[1] + sizeof kFresh - 1, nullptr, 10));
    }
    const char kProfile[] = "--profile=";
    if (argc == 2 && std::strncmp(argv[1], kProfile, sizeof kProfile - 1) == 0) {
        if (!Module::Instance().ok()) return 1;
        return Profile(std::strtoul(argv[1] + sizeof kProfile - 1, nullptr, 10));
    }
    for (int i = 1; i < argc; ++i) {
        const char kSizes[] = "--sizes=";
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strncmp(argv[i], kSizes, sizeof kSizes - 1) == 0) {
            sizes.clear();
            for (const char* p = argv[i] + sizeof kSizes - 1; *p;) {
                char* end = nullptr;
                sizes.push_back(std::strtoul(p, &end, 10));
                p = *end == ',' ? end + 1 : end;
                if (end == p && *p) break;
            }
        } else {
            std::fprintf(stderr, "usage: %s [--sizes=1000,10000,...] [--quick] | --profile=N\n", argv[0]);
            return 2;
        }
    }
    if (!Module::Instance().ok()) {
        std::fprintf(stderr, "cannot load %s\n", COMOBJS_MODULE_PATH);
        return 1;
    }
    std::vector<Figures> all;
    for (size_t n : sizes) {
        std::fprintf(stderr, "measuring %zu entries...\n", n);
        all.push_back(Measure(n));
        if (all.back().load < 0 || all.back().save < 0) {
            std::fprintf(stderr, "load or save of %zu entries failed\n", n);
            return 1;
        }
    }
    Print(all);
    PrintLateBound();
    size_t largest = 0;
    for (size_t n : sizes) largest = n > largest ? n : largest;
    if (largest >= 100000) PrintFreshPages(largest);
    std::error_code ignored;
    fs::remove_all(Workspace(), ignored);
    return 0;
}
