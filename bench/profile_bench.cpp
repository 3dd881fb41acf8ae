// Load and save of run-string catalogues through the profile engine, at
// 1,000, 10,000 and 100,000 entries. A load reads every key inside one
// scope (9 reads per entry: "SameAs" and the 8 values), parse included; a
// save writes every entry inside one scope (10 writes per entry: the 8
// values, a delete of "SameAs" and one unchanged value), the file written
// once at the end. After the runs the growth from size to size is printed:
// linear work grows tenfold.
//
//   profile_bench [--catalogue_dir=DIR] [benchmark flags]
//   profile_bench --generate_catalogues=DIR   (writes the files and stops)
//
// Lines starting with RESULT are for bench/run_profile_bench.sh.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/profile_catalogue.h"
#include "platform/profile/profile_engine.h"
#include "platform/windows_api.h"

namespace {

using namespace profile_bench;

const std::vector<int> kSizes = {1000, 10000, 100000};
std::string g_folder;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Catalogue(int entries) {
    const std::string path = g_folder + "/" + CatalogueFileName(entries);
    if (!std::filesystem::exists(path)) WriteText(path, CatalogueText(entries));
    return path;
}

void ForgetCachedFiles() {
    uint32_t ignored = 0;
    profile::WriteString(nullptr, nullptr, nullptr, nullptr, &ignored);
}

// What the collection and entry loads of the module ask for.
int64_t LoadCatalogue(const char* file) {
    char buf[1024];
    int64_t bytes = 0;
    profile::ScopeEnter();
    bytes += profile::GetString(kCollection, "SameAs", "", buf, sizeof buf, file);
    bytes += profile::GetString(kCollection, "Name", "", buf, sizeof buf, file);
    const int count = static_cast<int>(profile::GetInt(kCollection, "Count", 0, file));
    for (int i = 0; i < count; ++i) {
        const std::string section = EntrySection(i);
        bytes += profile::GetString(section.c_str(), "SameAs", "", buf, sizeof buf, file);
        for (const std::string& key : kEntryKeys)
            bytes += profile::GetString(section.c_str(), key.c_str(), "", buf, sizeof buf, file);
    }
    profile::ScopeLeave();
    return bytes;
}

bool SaveCatalogue(const char* file, int entries, int round) {
    uint32_t error = 0;
    bool ok = true;
    profile::ScopeEnter();
    ok &= profile::WriteString(kCollection, "Name", kCollection, file, &error);
    ok &= profile::WriteString(kCollection, "Count", std::to_string(entries).c_str(), file, &error);
    for (int i = 0; i < entries; ++i) {
        const std::string section = EntrySection(i);
        for (const std::string& key : kEntryKeys)
            ok &= profile::WriteString(section.c_str(), key.c_str(), EntryValue(key, i, round).c_str(), file, &error);
        ok &= profile::WriteString(section.c_str(), "SameAs", nullptr, file, &error);
        ok &= profile::WriteString(section.c_str(), "ID", EntryValue("ID", i, round).c_str(), file, &error);
    }
    return profile::ScopeLeave() == 0 && ok;
}

void BM_CatalogueLoad(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string file = Catalogue(entries);
    for (auto _ : state) {
        ForgetCachedFiles();  // the parse is part of a load
        benchmark::DoNotOptimize(LoadCatalogue(file.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * entries);
}

void BM_CatalogueSave(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const std::string file = g_folder + "/engine_save_" + std::to_string(entries) + ".ini";
    std::filesystem::copy_file(Catalogue(entries), file, std::filesystem::copy_options::overwrite_existing);
    LoadCatalogue(file.c_str());  // saved after a load, as the module does
    int round = 0;
    for (auto _ : state) {
        if (!SaveCatalogue(file.c_str(), entries, ++round % 2)) state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * entries);
}

BENCHMARK(BM_CatalogueLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keeps the time of every run so that the growth can be printed after them.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1000.0;  // milliseconds
    }
    std::map<std::string, double> seconds;
};

void PrintGrowth(const std::map<std::string, double>& seconds) {
    std::printf("\nGrowth of the time from size to size (linear: x10):\n");
    for (const char* op : {"Load", "Save"}) {
        std::printf("  %s:", op);
        for (size_t i = 1; i < kSizes.size(); ++i) {
            const auto a = seconds.find("BM_Catalogue" + std::string(op) + "/" + std::to_string(kSizes[i - 1]));
            const auto b = seconds.find("BM_Catalogue" + std::string(op) + "/" + std::to_string(kSizes[i]));
            if (a != seconds.end() && b != seconds.end() && a->second > 0)
                std::printf("  %d -> %d: x%.1f", kSizes[i - 1], kSizes[i], b->second / a->second);
        }
        std::printf("\n");
    }
    for (const auto& [name, s] : seconds) {
        const bool load = name.find("Load") != std::string::npos;
        std::printf("RESULT engine %s %s %.6f\n", load ? "load" : "save", name.substr(name.find('/') + 1).c_str(), s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    std::string generate;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--catalogue_dir=", 0) == 0)
            g_folder = arg.substr(16);
        else if (arg.rfind("--generate_catalogues=", 0) == 0)
            generate = arg.substr(22);
        else
            args.push_back(argv[i]);
    }
    if (!generate.empty()) {
        std::filesystem::create_directories(generate);
        for (const int entries : kSizes) WriteText(generate + "/" + CatalogueFileName(entries), CatalogueText(entries));
        return 0;
    }
    bool ownFolder = false;
    if (g_folder.empty()) {
        char folder[] = "/tmp/profile-bench-XXXXXX";
        if (!mkdtemp(folder)) return 1;
        g_folder = folder;
        ownFolder = true;
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintGrowth(reporter.seconds);
    if (ownFolder) std::filesystem::remove_all(g_folder);
    return 0;
}
