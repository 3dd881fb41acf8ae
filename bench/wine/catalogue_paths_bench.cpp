// Load and save of generated catalogues of 1,000, 10,000 and 100,000 entries
// through the module's collection class under Wine, on the two paths a
// Windows catalogue can take: the profile engine, and kernel32's profile
// functions (the engine switched off). Also the engine's bare parse of the
// same file, against which the load is measured.
//
// kernel32 reads and rewrites the whole file on every call, so its times grow
// with the square of the catalogue: it is measured at sizes whose predicted
// time stays within the budget (--budget seconds, default 120) and
// extrapolated beyond, from a fit t = a n + b n^2 through the two largest
// sizes measured. Extrapolated figures are marked "~"; the quadratic part only
// shows at the larger sizes, so they are lower estimates.
//
//   catalogue_paths_bench.exe MODULE.dll WORK-FOLDER [--budget S]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "contract/contract_table.h"
#include "kit/com_ptr.h"
#include "kit/module.h"
#include "platform/profile/profile_engine.h"
#include "runstrings/run_strings.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string CatalogueText(size_t n) {
    std::string text = "[RunStrings]\r\nName=Generated catalogue\r\nCount=" + std::to_string(n) + "\r\n";
    for (size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        text += "[RunStrings.RunString:" + k + "]\r\nName=Tool " + k + "\r\nID=" + k + "\r\nModuleID=" +
                std::to_string(i % 7) + "\r\nExe=C:\\Programs\\Tools\\tool" + k + ".exe\r\nParams=/run " + k +
                " /quiet\r\nDisplayTitle=Tool number " + k + "\r\nDisplayMessage=Starts tool " + k +
                ".\r\nVuvedID=" + std::to_string(i % 3) + "\r\n";
    }
    return text;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    const HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    const BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    // An hour old: Wine's profile functions re-read a file changed less than
    // about 2 s ago on every call, which no catalogue in use is.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= 36000000000ull;
    now.dwLowDateTime = t.LowPart;
    now.dwHighDateTime = t.HighPart;
    SetFileTime(f, nullptr, nullptr, &now);
    CloseHandle(f);
    return ok && wrote == bytes.size();
}

kit::ComPtr<DIBraktRunStrings> NewCollection() {
    kit::CComObject<comobjs::CBraktRunStrings>* p = nullptr;
    kit::CComObject<comobjs::CBraktRunStrings>::CreateInstance(&p);
    kit::ComPtr<DIBraktRunStrings> c;
    if (p) p->QueryInterface(IID_DIBraktRunStrings, c.put_void());
    return c;
}

IOrvexPropStorage* Storage(DIBraktRunStrings* c) {
    IOrvexPropStorage* s = nullptr;
    c->QueryInterface(IID_IOrvexPropStorage, reinterpret_cast<void**>(&s));
    return s;
}

BSTR Wide(const std::string& text) {
    std::wstring w(text.begin(), text.end());
    return SysAllocString(w.c_str());
}

void SetPath(bool kernel32) { SetEnvironmentVariableA("COMOBJS_SYSTEM_PROFILE", kernel32 ? "1" : nullptr); }

// Loads the collection of `file` (prefix "^") into `c`.
HRESULT LoadInto(DIBraktRunStrings* c, const std::string& file) {
    IOrvexPropStorage* s = Storage(c);
    BSTR f = Wide(file), prefix = Wide("^");
    const HRESULT hr = s->IniLoad(f, prefix, -1);
    SysFreeString(f);
    SysFreeString(prefix);
    s->Release();
    return hr;
}

// Seconds for one load of `file` into a new collection; -1 on failure.
double Load(const std::string& file, size_t n) {
    auto c = NewCollection();
    const auto t0 = Clock::now();
    const HRESULT hr = LoadInto(c.get(), file);
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    LONG count = 0;
    c->get_Count(&count);
    return SUCCEEDED(hr) && count == static_cast<LONG>(n) ? t : -1;
}

double Save(DIBraktRunStrings* c, const std::string& file) {
    DeleteFileA(file.c_str());
    IOrvexPropStorage* s = Storage(c);
    BSTR f = Wide(file), prefix = Wide("^");
    const auto t0 = Clock::now();
    const HRESULT hr = s->IniSave(f, prefix, -1);
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    SysFreeString(f);
    SysFreeString(prefix);
    s->Release();
    return SUCCEEDED(hr) ? t : -1;
}

double BareParse(const std::string& file) {
    char buffer[32];
    const auto t0 = Clock::now();
    profile::ScopeEnter();
    profile::GetString("RunStrings", "Count", "", buffer, sizeof buffer, file.c_str());
    profile::ScopeLeave();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Fit {
    std::vector<std::pair<double, double>> points;  // (n, seconds) measured
    // t = a n + b n^2 through the two largest points.
    double Predict(double n) const {
        if (points.empty()) return 0;
        if (points.size() == 1) return points[0].second * (n / points[0].first) * (n / points[0].first);
        const auto [n1, t1] = points[points.size() - 2];
        const auto [n2, t2] = points.back();
        const double b = (t2 / n2 - t1 / n1) / (n2 - n1);
        const double a = t1 / n1 - b * n1;
        return std::max(a * n + b * n * n, points.back().second * n / points.back().first);
    }
};

std::string Figure(double t, bool estimated) {
    char text[32];
    if (t < 0) return "failed";
    if (t >= 100)
        std::snprintf(text, sizeof text, "%s%.0f s", estimated ? "~" : "", t);
    else
        std::snprintf(text, sizeof text, "%s%.3f s", estimated ? "~" : "", t);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MODULE.dll WORK-FOLDER [--budget S]\n", argv[0]);
        return 2;
    }
    double budget = 120;
    for (int i = 3; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--budget") == 0) budget = std::atof(argv[i + 1]);
    const HMODULE module = LoadLibraryA(argv[1]);
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    // The module's string table gives the key names.
    kit::Module().Init(nullptr, reinterpret_cast<HINSTANCE>(module), &comobjs::contract::TypeLibrary());
    CoInitialize(nullptr);
    const std::string work = argv[2];
    CreateDirectoryA(work.c_str(), nullptr);
    auto path = [&](const std::string& name) { return work + "\\" + name; };

    // kernel32 at growing sizes while the fit predicts a time within the
    // budget; the reported sizes are taken from these points or the fit.
    const std::vector<size_t> sizes = {1000, 10000, 100000};
    const std::vector<size_t> kernelSizes = {250, 500, 1000, 2000, 4000, 10000, 20000, 100000};
    Fit kernelLoad, kernelSave;
    std::map<size_t, double> kLoadAt, kSaveAt;
    int file = 0;
    SetPath(true);
    for (size_t n : kernelSizes) {
        const bool load = kernelLoad.points.size() < 2 || kernelLoad.Predict(n) <= budget;
        const bool save = kernelSave.points.size() < 2 || kernelSave.Predict(n) <= budget;
        if (!load && !save) break;
        const std::string source = CatalogueText(n);
        const std::string f = path("k-load-" + std::to_string(++file) + ".ini");
        WriteFileBytes(f, source);
        if (load) {
            kLoadAt[n] = Load(f, n);
            if (kLoadAt[n] < 0) break;
            kernelLoad.points.emplace_back(static_cast<double>(n), kLoadAt[n]);
        }
        if (save) {
            auto c = NewCollection();
            SetPath(false);
            LoadInto(c.get(), f);
            SetPath(true);
            kSaveAt[n] = Save(c.get(), path("k-save-" + std::to_string(n) + ".ini"));
            if (kSaveAt[n] < 0) break;
            kernelSave.points.emplace_back(static_cast<double>(n), kSaveAt[n]);
        }
        std::printf("kernel32 at %zu entries: load %s, save %s\n", n,
                    load ? Figure(kLoadAt[n], false).c_str() : "(not measured)",
                    save ? Figure(kSaveAt[n], false).c_str() : "(not measured)");
        std::fflush(stdout);
    }
    SetPath(false);
    auto measureKernel32 = [&](size_t n, double& load, double& save, bool& loadEstimated, bool& saveEstimated) {
        loadEstimated = !kLoadAt.count(n);
        load = loadEstimated ? kernelLoad.Predict(static_cast<double>(n)) : kLoadAt[n];
        saveEstimated = !kSaveAt.count(n);
        save = saveEstimated ? kernelSave.Predict(static_cast<double>(n)) : kSaveAt[n];
    };

    struct Row {
        size_t n;
        double load, save, parse, kLoad, kSave;
        bool kLoadEstimated, kSaveEstimated;
    };
    std::vector<Row> rows;
    for (size_t n : sizes) {
        Row r{n, 1e9, 1e9, 1e9, 0, 0, false, false};
        const std::string source = CatalogueText(n);
        const int repeats = n >= 100000 ? 2 : 3;
        for (int i = 0; i < repeats; ++i) {
            const std::string f = path("load-" + std::to_string(++file) + ".ini");
            WriteFileBytes(f, source);
            r.load = std::min(r.load, Load(f, n));
            const std::string g = path("parse-" + std::to_string(++file) + ".ini");
            WriteFileBytes(g, source);
            r.parse = std::min(r.parse, BareParse(g));
            DeleteFileA(f.c_str());
            DeleteFileA(g.c_str());
        }
        const std::string f = path("source-" + std::to_string(n) + ".ini");
        WriteFileBytes(f, source);
        auto c = NewCollection();
        LoadInto(c.get(), f);
        for (int i = 0; i < repeats; ++i) r.save = std::min(r.save, Save(c.get(), path("save-" + std::to_string(n) + ".ini")));
        measureKernel32(n, r.kLoad, r.kSave, r.kLoadEstimated, r.kSaveEstimated);
        std::printf("%zu entries: engine load %s save %s, bare parse %s; kernel32 load %s save %s\n", n,
                    Figure(r.load, false).c_str(), Figure(r.save, false).c_str(), Figure(r.parse, false).c_str(),
                    Figure(r.kLoad, r.kLoadEstimated).c_str(), Figure(r.kSave, r.kSaveEstimated).c_str());
        std::fflush(stdout);
        rows.push_back(r);
    }

    std::printf("\n%-8s %-11s %-11s %-11s %-10s %-13s %-13s %-10s %-10s %-8s %-8s\n", "entries", "load", "save",
                "bare parse", "load/parse", "k32 load", "k32 save", "k32/load", "k32/save", "load x", "save x");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        char loadGrowth[16] = "-", saveGrowth[16] = "-";
        if (i > 0) {
            // Time per entry against the previous size: 1.0 is linear.
            const double f = static_cast<double>(r.n) / static_cast<double>(rows[i - 1].n);
            std::snprintf(loadGrowth, sizeof loadGrowth, "%.2f", r.load / rows[i - 1].load / f);
            std::snprintf(saveGrowth, sizeof saveGrowth, "%.2f", r.save / rows[i - 1].save / f);
        }
        char lp[16], kl[16], ks[16];
        std::snprintf(lp, sizeof lp, "%.2f", r.load / r.parse);
        std::snprintf(kl, sizeof kl, "%s%.0f", r.kLoadEstimated ? "~" : "", r.kLoad / r.load);
        std::snprintf(ks, sizeof ks, "%s%.0f", r.kSaveEstimated ? "~" : "", r.kSave / r.save);
        std::printf("%-8zu %-11s %-11s %-11s %-10s %-13s %-13s %-10s %-10s %-8s %-8s\n", r.n, Figure(r.load, false).c_str(),
                    Figure(r.save, false).c_str(), Figure(r.parse, false).c_str(), lp,
                    Figure(r.kLoad, r.kLoadEstimated).c_str(), Figure(r.kSave, r.kSaveEstimated).c_str(), kl, ks,
                    loadGrowth, saveGrowth);
    }
    std::printf("load, save: through the collection on the engine path (best of 3, of 2 at 100,000); bare parse: the\n"
                "engine's read and parse of the same file; load/parse: our share of a load against it; k32: the\n"
                "engine switched off (kernel32); ~: extrapolated from the fit through the two largest sizes\n"
                "measured (budget %.0f s a measurement); load x, save x: time per entry against the previous size.\n",
                budget);
    return 0;
}
