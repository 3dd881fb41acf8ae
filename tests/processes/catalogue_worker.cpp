// One process of the cross-process tests: a client of the built module (or,
// as "profile-writer", of the system's profile functions) that works on a
// shared file and writes what it saw to a result file of its own, as lines
// "key value". It starts its work when the go file appears, so that the
// processes of one test overlap however slowly each starts.
//
//   catalogue_worker RESULT GO save FILE PREFIX TAG SAVES
//       saves versions 1..SAVES of collection TAG under PREFIX (for 10 s at
//       most)
//   catalogue_worker RESULT GO load FILE PREFIX STOP
//       loads PREFIX again and again until STOP appears, judging each version
//   catalogue_worker RESULT GO profile-writer FILE SECTION WRITES
//       writes keys k1..kWRITES of SECTION through WritePrivateProfileString
//   catalogue_worker RESULT GO load-once FILE PREFIX
//       loads once; a load that succeeds is saved back, as a program that
//       loads, changes and saves would
//
// GO "-" starts at once.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/loaded_module.h"
#include "tests/processes/catalogue_versions.h"
#include "tests/processes/process_host.h"

using namespace processes_test;

namespace {

bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

kit::ComPtr<DIBraktRunStrings> NewCollection() {
    return testing_support::LoadedModule::Get().Create<DIBraktRunStrings>(CLSID_BraktRunStrings,
                                                                           IID_DIBraktRunStrings);
}

struct Tally {
    long done = 0;
    long failed = 0;
    std::string firstFailure;

    void Count(HRESULT hr, const std::string& what) {
        ++done;
        if (SUCCEEDED(hr)) return;
        if (!failed++) firstFailure = what + " " + Hex(hr);
    }
};

int Save(const std::vector<std::string>& a, std::ofstream& out, const std::string& result) {
    const std::string& file = a[0];
    const long saves = std::atol(a[3].c_str());
    const std::string source = result + ".source.ini";
    Tally tally;
    long badSources = 0;
    // A writer whose saves are slowed down (retries that wait out other
    // processes) stops here and says so, within its test's deadline.
    const auto endBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool outOfTime = false;
    for (long i = 1; i <= saves && !(outOfTime = std::chrono::steady_clock::now() > endBy); ++i) {
        std::ofstream(source, std::ios::binary | std::ios::trunc) << VersionSource(a[2], i);
        auto c = NewCollection();
        if (!c || FAILED(Persist(c.get(), false, source, "^"))) {
            ++badSources;
            continue;
        }
        tally.Count(Persist(c.get(), true, file, a[1]), "save " + std::to_string(i));
    }
    out << "saves " << tally.done << "\nfailed " << tally.failed << "\nfirst_failure " << tally.firstFailure
        << "\nbad_sources " << badSources << "\nout_of_time " << outOfTime << "\n";
    return 0;
}

int Load(const std::vector<std::string>& a, std::ofstream& out) {
    Tally tally;
    long torn = 0;
    std::string firstTorn;
    do {
        auto c = NewCollection();
        const HRESULT hr = c ? Persist(c.get(), false, a[0], a[1]) : E_FAIL;
        tally.Count(hr, "load " + std::to_string(tally.done + 1));
        std::string name;
        if (SUCCEEDED(hr)) {
            const std::string problem = VersionProblem(c.get(), &name);
            if (!problem.empty() && !torn++) firstTorn = problem;
        }
    } while (!Exists(a[2]));
    out << "loads " << tally.done << "\nfailed " << tally.failed << "\nfirst_failure " << tally.firstFailure
        << "\ntorn " << torn << "\nfirst_torn " << firstTorn << "\n";
    return 0;
}

int ProfileWriter(const std::vector<std::string>& a, std::ofstream& out) {
    const long writes = std::atol(a[2].c_str());
    std::string kept;
    long failed = 0;
    std::string firstFailure;
    for (long i = 1; i <= writes; ++i) {
        const std::string key = "k" + std::to_string(i);
        const std::string value = "v" + std::to_string(i);
        if (WritePrivateProfileStringA(a[1].c_str(), key.c_str(), value.c_str(), a[0].c_str())) {
            kept += " " + key;
        } else if (!failed++) {
            firstFailure = key + " error " + std::to_string(GetLastError());
        }
    }
    out << "writes " << writes << "\nfailed " << failed << "\nfirst_failure " << firstFailure << "\nreported_written"
        << kept << "\n";
    return 0;
}

int LoadOnce(const std::vector<std::string>& a, std::ofstream& out) {
    auto c = NewCollection();
    const HRESULT hr = c ? Persist(c.get(), false, a[0], a[1]) : E_FAIL;
    out << "load " << Hex(hr) << "\n";
    if (SUCCEEDED(hr)) {
        LONG count = -1;
        c->get_Count(&count);
        kit::UniqueBstr name;
        c->get_Name(name.put());
        out << "count " << count << "\nname " << comobjs::ToNarrow(name.get()) << "\nsave "
            << Hex(Persist(c.get(), true, a[0], a[1])) << "\n";
    }
    out << "peak_bytes " << PeakMemoryBytes() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: catalogue_worker RESULT GO MODE ARGS...\n");
        return 2;
    }
    const std::string result = argv[1];
    const std::string go = argv[2];
    const std::string mode = argv[3];
    const std::vector<std::string> args(argv + 4, argv + argc);
    const size_t needed = mode == "load-once" ? 2 : mode == "save" ? 4 : 3;
    if (args.size() != needed) {
        std::fprintf(stderr, "catalogue_worker %s: %zu arguments, not %zu\n", mode.c_str(), args.size(), needed);
        return 2;
    }
    CoInitialize(nullptr);
    if (mode != "profile-writer" && !testing_support::LoadedModule::Get().loaded()) {
        std::fprintf(stderr, "catalogue_worker: cannot load %s\n", COMOBJS_MODULE_PATH);
        return 2;
    }
    std::ofstream(result + ".ready") << "ready\n";
    while (go != "-" && !Exists(go)) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::ofstream out(result + ".part", std::ios::binary | std::ios::trunc);
    int rc = 2;
    if (mode == "save") rc = Save(args, out, result);
    else if (mode == "load") rc = Load(args, out);
    else if (mode == "profile-writer") rc = ProfileWriter(args, out);
    else if (mode == "load-once") rc = LoadOnce(args, out);
    out.close();
    // The result appears whole or not at all.
    std::error_code ignored;
    std::filesystem::rename(result + ".part", result, ignored);
    CoUninitialize();
    return rc;
}
