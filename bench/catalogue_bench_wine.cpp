// Catalogue load and save of the Windows build, run under Wine
// (bench/run_catalogue_bench.sh): one timed load and save per size through
// the module, as a Windows host calls it.
//
//   catalogue_bench.exe [entries...]   (default 1000 10000)
//   catalogue_bench.exe --profile=N [loads [control ack]]   loads of N
//       entries with references in a loop (default 20), each of a fresh
//       copy, for perf; with `control` and `ack` (the Windows names of perf
//       record's FIFOs, perf record --control=fifo:CTL,ACK -D -1) only the
//       loads are recorded
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/catalogue_file.h"
#include "bench/catalogue_floor.h"
#include "bench/catalogue_module.h"
#include "bench/catalogue_workloads.h"
#include "bench/entry_size.h"

namespace fs = std::filesystem;
using namespace catalogue_bench;

namespace {

// A fresh copy of `source` under the name `work`, put in place by a rename,
// so that every timed load reads and parses the file again, as the native
// bench's loads do (the engine keeps parsed copies of files it saw
// unchanged).
bool FreshCopy(const fs::path& source, const fs::path& work) {
    fs::path next = work;
    next += ".next";
    std::error_code error;
    fs::copy_file(source, next, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(next, work, error);
    return !error;
}

// Best of `runs` loads of fresh copies of `source`, in seconds; -1 when one
// fails or gives other than n entries.
// perf record's control and acknowledgement FIFOs, when given: each timed
// load is recorded, the rest not. Each command is waited for.
FILE* g_perfControl = nullptr;
FILE* g_perfAck = nullptr;

void Record(bool on) {
    if (!g_perfControl) return;
    std::fputs(on ? "enable\n" : "disable\n", g_perfControl);
    std::fflush(g_perfControl);
    char ack[16];
    if (g_perfAck) std::fgets(ack, sizeof ack, g_perfAck);
}

double BestLoad(const fs::path& source, size_t n, int runs) {
    fs::path work = source;
    work += ".work";
    double best = -1;
    for (int run = 0; run < runs; ++run) {
        if (!FreshCopy(source, work)) return -1;
        auto c = Module::Instance().NewCollection();
        Record(true);
        const auto t0 = std::chrono::steady_clock::now();
        const HRESULT loaded = LoadInto(c.get(), work.string());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Record(false);
        if (FAILED(loaded) || CountOf(c.get()) != static_cast<LONG>(n)) return -1;
        if (best < 0 || t < best) best = t;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes = {1000, 10000};
    size_t profile = 0;
    int profileLoads = 20;
    if (argc > 1 && std::strncmp(argv[1], "--profile=", 10) == 0) {
        profile = std::strtoul(argv[1] + 10, nullptr, 10);
        if (argc > 2) profileLoads = std::atoi(argv[2]);
        if (argc > 4 && (!(g_perfControl = std::fopen(argv[3], "wb")) || !(g_perfAck = std::fopen(argv[4], "rb")))) {
            std::fprintf(stderr, "cannot open %s and %s\n", argv[3], argv[4]);
            return 1;
        }
    } else if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    CoInitialize(nullptr);
    if (!Module::Instance().ok()) {
        std::fprintf(stderr, "cannot load %s\n", COMOBJS_MODULE_PATH);
        return 1;
    }
    std::random_device random;
    const fs::path work = fs::temp_directory_path() / ("comobjs-catalogue-bench-" + std::to_string(random()));
    fs::create_directories(work);
    // A small catalogue loaded and saved first, so that the first size timed
    // does not also pay for the code's first use.
    {
        const fs::path small = work / "warm-up.ini";
        std::ofstream(small, std::ios::binary | std::ios::trunc) << CatalogueText(3);
        auto warm = Module::Instance().NewCollection();
        if (FAILED(LoadInto(warm.get(), small.string())) ||
            FAILED(SaveFrom(warm.get(), (work / "warm-up-saved.ini").string()))) {
            std::fprintf(stderr, "load and save of a small catalogue failed\n");
            return 1;
        }
    }
    if (profile) {
        std::ofstream(work / kStringsFileName, std::ios::binary | std::ios::trunc) << StringsFileText();
        const fs::path source = work / "references.ini";
        std::ofstream(source, std::ios::binary | std::ios::trunc) << ReferencingCatalogueText(profile, true);
        const double best = BestLoad(source, profile, profileLoads);
        std::printf("RESULT profile %zu %.4f\n", profile, best);
        std::error_code ignored;
        fs::remove_all(work, ignored);
        return best < 0;
    }
    // One line per finished step, so that a run stopped after a time budget
    // still reports the steps it finished.
    for (size_t n : sizes) {
        const fs::path source = work / ("catalogue-" + std::to_string(n) + ".ini");
        std::ofstream(source, std::ios::binary | std::ios::trunc) << CatalogueText(n);
        // Wine re-reads a file on every call while it is younger than about 2 s.
        fs::last_write_time(source, fs::file_time_type::clock::now() - std::chrono::hours(1));
        using Clock = std::chrono::steady_clock;
        auto c = Module::Instance().NewCollection();
        auto t0 = Clock::now();
        const HRESULT loaded = LoadInto(c.get(), source.string());
        const double load = std::chrono::duration<double>(Clock::now() - t0).count();
        if (FAILED(loaded) || CountOf(c.get()) != static_cast<LONG>(n)) {
            std::fprintf(stderr, "load of %zu entries: 0x%08lx, count %ld\n", n, static_cast<unsigned long>(loaded),
                         static_cast<long>(CountOf(c.get())));
            return 1;
        }
        std::printf("RESULT load %zu %.3f %.0f\n", n, load, n / load);
        std::fflush(stdout);
        const fs::path out = work / ("saved-" + std::to_string(n) + ".ini");
        t0 = Clock::now();
        const HRESULT saved = SaveFrom(c.get(), out.string());
        const double save = std::chrono::duration<double>(Clock::now() - t0).count();
        if (FAILED(saved)) {
            std::fprintf(stderr, "save of %zu entries: 0x%08lx\n", n, static_cast<unsigned long>(saved));
            return 1;
        }
        std::printf("RESULT save %zu %.3f %.0f\n", n, save, n / save);
        std::fflush(stdout);
    }

    // A third of the titles references to a string list, and the same bytes
    // without; the floor with objects; finds; late-bound gets. Best of five loads each, every one of
    // a fresh copy.
    std::ofstream(work / kStringsFileName, std::ios::binary | std::ios::trunc) << StringsFileText();
    for (size_t n : sizes) {
        double best[2] = {0, 0};
        for (int references = 1; references >= 0; --references) {
            const fs::path source = work / ((references ? "references-" : "twin-") + std::to_string(n) + ".ini");
            std::ofstream(source, std::ios::binary | std::ios::trunc) << ReferencingCatalogueText(n, references);
            best[references] = BestLoad(source, n, 5);
            if (best[references] < 0) {
                std::fprintf(stderr, "load of %zu entries %s references failed\n", n, references ? "with" : "without");
                return 1;
            }
        }
        std::printf("RESULT references %zu %.6f %.6f %.2f\n", n, best[1], best[0], best[1] / best[0]);
        std::fflush(stdout);

        // The floor with objects as the load's contract has it, on this
        // system: what the Windows heap and the system's BSTRs cost before
        // any parse or lookup. Beside the plain catalogue's load.
        {
            const fs::path plain = work / ("catalogue-" + std::to_string(n) + ".ini");
            const double load = BestLoad(plain, n, 5);
            double floor = -1;
            EntryBlocks blocks;
            for (int run = 0; run < 5; ++run) {
                blocks.Clear();
                const auto t0 = std::chrono::steady_clock::now();
                const bool ok = FloorLoadEntryBlocks(plain.string().c_str(), EntryObjectSize(), blocks) &&
                                blocks.blocks.size() == n;
                const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                if (!ok || load < 0) {
                    std::fprintf(stderr, "floor load of %zu entries failed\n", n);
                    return 1;
                }
                if (floor < 0 || t < floor) floor = t;
            }
            std::printf("RESULT floor %zu %.6f %.6f %.2f %zu\n", n, floor, load, load / floor, EntryObjectSize());
            std::fflush(stdout);
        }

        const fs::path source = work / ("catalogue-" + std::to_string(n) + ".ini");
        auto c = Module::Instance().NewCollection();
        std::ofstream(source, std::ios::binary | std::ios::trunc) << CatalogueText(n);
        const auto t0 = std::chrono::steady_clock::now();
        if (FAILED(LoadInto(c.get(), source.string()))) return 1;
        const double load = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        FindFigures finds;
        if (!MeasureFinds(c.get(), n, finds)) {
            std::fprintf(stderr, "a find of %zu entries gave the wrong entry\n", n);
            return 1;
        }
        // The same builds again on a list loaded anew: the first build of the
        // process had the pool make its threads, this one finds them kept.
        // (The first list goes first: a 32-bit process has no room for two of
        // a million entries.)
        c.reset();
        FindFigures again;
        {
            auto d = Module::Instance().NewCollection();
            if (FAILED(LoadInto(d.get(), source.string())) || !MeasureFinds(d.get(), n, again)) {
                std::fprintf(stderr, "a find of %zu entries gave the wrong entry\n", n);
                return 1;
            }
        }
        std::printf(
            "RESULT finds %zu id %.3f us name %.3f us build id %.1f us name %.1f us again id %.1f us name %.1f us "
            "load %.1f us\n",
            n, finds.perID * 1e6, finds.perName * 1e6, finds.firstID * 1e6, finds.firstName * 1e6, again.firstID * 1e6,
            again.firstName * 1e6, load * 1e6);
        std::fflush(stdout);
    }
    {
        auto c = Module::Instance().NewCollection();
        const fs::path source = work / "late-bound.ini";
        std::ofstream(source, std::ios::binary | std::ios::trunc) << CatalogueText(3);
        kit::ComPtr<DIBraktRunStrings> list;
        VARIANT item;
        VariantInit(&item);
        LateBoundFigures late;
        if (FAILED(LoadInto(c.get(), source.string())) ||
            FAILED(c->QueryInterface(IID_DIBraktRunStrings, list.put_void())) || FAILED(list->get_Item(1, &item)) ||
            item.vt != VT_DISPATCH || !MeasureLateBound(item.pdispVal, late)) {
            std::fprintf(stderr, "late-bound gets failed\n");
            return 1;
        }
        VariantClear(&item);
        std::printf("RESULT late-bound GetIDsOfNames %.0f ns Invoke %.0f ns both %.0f ns ratio %.2f\n", late.getIDs * 1e9,
                    late.invoke * 1e9, late.both * 1e9, late.getIDs / late.invoke);
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
