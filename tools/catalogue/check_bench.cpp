// How the time of `check` grows with the size of a catalogue: the lint of
// one generated catalogue of 20,000 entries and one of 200,000, in one run,
// with the time per entry of each and their ratio (linear: about 1).
// Built with the tool, run by hand: catalogue_check_bench [SMALL LARGE].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/lint.h"

namespace {

std::string Catalogue(long entries) {
    std::string text = "; generated\r\n[RunStrings]\r\nName=Bench\r\nCount=" + std::to_string(entries) + "\r\n";
    text.reserve(static_cast<size_t>(entries) * 200);
    for (long i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        text += "\r\n[RunStrings.RunString:" + n + "]\r\nName=Entry " + n + "\r\nID=" + n +
                "\r\nModuleID=32\r\nExe=C:\\Program Files\\Brakt\\tool" + n + ".exe\r\nParams=/n:" + n +
                "\r\nDisplayTitle=Title " + n + "\r\nDisplayMessage=Line one\xA4\xA6Line two\r\nVuvedID=" +
                std::to_string(i % 7) + "\r\n";
    }
    return text;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return file && std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const long small = argc > 2 ? std::atol(argv[1]) : 20000;
    const long large = argc > 2 ? std::atol(argv[2]) : 200000;
    CoInitialize(nullptr);
    std::string error;
    std::unique_ptr<catalogue::CollectionSource> source = catalogue::OpenCollectionSource("", error);
    if (!source) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    double perEntry[2] = {0, 0};
    const long sizes[2] = {small, large};
    for (int k = 0; k < 2; ++k) {
        catalogue::ScratchFile file;
        const std::string bytes = Catalogue(sizes[k]);
        if (!file.Create(error) || !WriteFile(file.path(), bytes)) {
            std::fprintf(stderr, "cannot write the catalogue: %s\n", error.c_str());
            return 3;
        }
        std::vector<catalogue::Finding> findings;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = catalogue::LintCatalogue(*source, "bench.ini", file.path(), bytes, catalogue::LintOptions(),
                                                 findings, error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok || !findings.empty()) {
            std::fprintf(stderr, "check failed or found something: %s (%zu findings)\n", error.c_str(),
                         findings.size());
            return 3;
        }
        perEntry[k] = seconds / static_cast<double>(sizes[k]);
        std::printf("check of %7ld entries: %8.3f s, %7.2f us per entry\n", sizes[k], seconds, perEntry[k] * 1e6);
    }
    std::printf("time per entry, %ld against %ld entries: %.2fx (linear: 1.0; goal: within 1.5x)\n", large, small,
                perEntry[1] / perEntry[0]);
    source.reset();
    CoUninitialize();
    return 0;
}
