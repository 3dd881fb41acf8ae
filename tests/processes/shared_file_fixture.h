// Runs worker processes on one shared file and judges what they report and
// what the file holds at the end. Every worker is started first, then all
// begin at once (the go file), so that their work overlaps however slowly
// each process starts; loaders run until the writers have ended.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/loaded_module.h"
#include "tests/processes/catalogue_versions.h"
#include "tests/processes/process_host.h"
#include "tests/support/temp_folder.h"

namespace processes_test {

// What one worker reported: its "key value" lines.
struct Report {
    std::string label;
    int exitCode = -1;
    std::map<std::string, std::string> values;

    long long Number(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? -1 : std::atoll(it->second.c_str());
    }
    std::string Text(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
};

struct Job {
    std::string label;
    std::vector<std::string> args;  // the worker's mode and its arguments
    Launch how = Launch::kPlain;
};

inline bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

class SharedFileTest : public testing_support::ModuleTest {
protected:
    // The processes are given this long to start, and this long to end
    // together: the tests take a few seconds, and a hang fails instead of
    // holding the run.
    static constexpr double kStartSeconds = 30;
    static constexpr double kWorkSeconds = 20;

    // Runs the writers and the loaders together and returns their reports,
    // writers first.
    std::vector<Report> Run(const std::vector<Job>& writers, const std::vector<Job>& loaders = {}) {
        const std::string go = folder_.Path("go-" + std::to_string(++runs_));
        const std::string stop = folder_.Path("stop-" + std::to_string(runs_));
        std::vector<Job> jobs = writers;
        for (Job job : loaders) {
            job.args.push_back(stop);
            jobs.push_back(job);
        }
        std::vector<std::unique_ptr<Child>> children;
        std::vector<std::string> results;
        for (const Job& job : jobs) {
            results.push_back(folder_.Path("result-" + std::to_string(runs_) + "-" + job.label));
            std::vector<std::string> args = {COMOBJS_WORKER_PATH, results.back(), go};
            args.insert(args.end(), job.args.begin(), job.args.end());
            std::string why;
            children.push_back(Start(args, job.how, &why));
            EXPECT_TRUE(children.back()) << job.label << ": " << why;
        }
        const auto startBy = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
        for (const std::string& result : results) {
            while (!Exists(result + ".ready") && std::chrono::steady_clock::now() < startBy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        std::ofstream(go) << "go\n";
        const auto endBy = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWorkSeconds);
        std::vector<Report> reports(jobs.size());
        for (size_t k = 0; k < jobs.size(); ++k) {
            if (k == writers.size()) std::ofstream(stop) << "stop\n";
            reports[k].label = jobs[k].label;
            const std::chrono::duration<double> left = endBy - std::chrono::steady_clock::now();
            reports[k].exitCode = children[k] ? children[k]->Wait(std::max(left.count(), 1.0)) : -1;
            std::ifstream in(results[k]);
            std::string line;
            while (std::getline(in, line)) {
                const size_t space = line.find(' ');
                reports[k].values[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
            }
            EXPECT_EQ(reports[k].exitCode, 0) << jobs[k].label << " did not end well";
            EXPECT_FALSE(reports[k].values.empty()) << jobs[k].label << " reported nothing";
        }
        if (writers.size() == jobs.size()) std::ofstream(stop) << "stop\n";
        return reports;
    }

    static Job Saver(const std::string& label, const std::string& file, const std::string& prefix,
                     const std::string& tag, long saves, Launch how = Launch::kPlain) {
        return {label, {"save", file, prefix, tag, std::to_string(saves)}, how};
    }
    static Job Loader(const std::string& label, const std::string& file, const std::string& prefix) {
        return {label, {"load", file, prefix}};
    }

    static void ExpectNoFailedSave(const Report& r, long saves) {
        EXPECT_EQ(r.Number("saves"), saves) << r.label << (r.Number("out_of_time") > 0 ? ": out of time" : "");
        EXPECT_EQ(r.Number("failed"), 0) << r.label << ": first " << r.Text("first_failure");
        EXPECT_EQ(r.Number("bad_sources"), 0) << r.label;
    }

    // Loads `prefix` from `file` in this process: the collection's name, or
    // what is wrong with it.
    std::string LoadedVersion(const std::string& file, const std::string& prefix) {
        auto c = module().Create<DIBraktRunStrings>(CLSID_BraktRunStrings, IID_DIBraktRunStrings);
        if (!c) return "<no collection>";
        const HRESULT hr = Persist(c.get(), false, file, prefix);
        if (FAILED(hr)) return "<load failed " + Hex(hr) + ">";
        std::string name;
        const std::string problem = VersionProblem(c.get(), &name);
        return problem.empty() ? name : "<" + problem + ">";
    }

    // Saves version i of `tag` under `prefix` from this process.
    void SaveVersion(const std::string& file, const std::string& prefix, const std::string& tag, long i) {
        const std::string source = folder_.Write("source.ini", VersionSource(tag, i));
        auto c = module().Create<DIBraktRunStrings>(CLSID_BraktRunStrings, IID_DIBraktRunStrings);
        ASSERT_TRUE(c);
        ASSERT_EQ(Persist(c.get(), false, source, "^"), S_OK);
        ASSERT_EQ(Persist(c.get(), true, file, prefix), S_OK);
    }

    comobjs_test::TempFolder folder_;
    int runs_ = 0;
};

}  // namespace processes_test
