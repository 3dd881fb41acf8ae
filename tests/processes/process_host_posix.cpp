#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/processes/process_host.h"

extern char** environ;

namespace processes_test {
namespace {

// What runs the program for each kind of launch. setpriv and unshare put
// the program in place of themselves (unshare forks once for the new
// namespace, and ends its child when it is ended).
std::vector<std::string> Wrapper(Launch how) {
    switch (how) {
        case Launch::kUnprivileged:
            if (geteuid() != 0) return {};
            return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        case Launch::kOwnPidNamespace: return {"unshare", "--pid", "--fork", "--kill-child", "--"};
        case Launch::kPlain: break;
    }
    return {};
}

class PosixChild : public Child {
public:
    explicit PosixChild(pid_t pid) : pid_(pid) {}
    ~PosixChild() override {
        if (pid_ > 0) Wait(0);
    }
    int Wait(double seconds) override {
        if (pid_ <= 0) return status_;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0) {
                pid_ = -1;
                return status_ = -1;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
                return status_ = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pid_ = -1;
        return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_;
    int status_ = -1;
};

}  // namespace

std::unique_ptr<Child> Start(const std::vector<std::string>& args, Launch how, std::string* why) {
    std::vector<std::string> all = Wrapper(how);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // What a program prints goes nowhere: it reports through its files, and
    // the tool's findings on a large catalogue would flood the test's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that a program ended at its deadline takes
    // along what it started (strace's tracee, unshare's child).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *why = "cannot start " + all[0] + ": error " + std::to_string(rc);
        return nullptr;
    }
    return std::make_unique<PosixChild>(pid);
}

std::string LaunchUnavailable(Launch how) {
    if (how == Launch::kPlain || Wrapper(how).empty()) return std::string();
    std::string why;
    auto probe = Start({"true"}, how, &why);
    if (probe && probe->Wait(10) == 0) return std::string();
    return Wrapper(how)[0] + " cannot start a program that way here (" +
           (why.empty() ? "not permitted; it needs root" : why) + ")";
}

namespace {

// Mode 000 on the file; its folder open to everyone meanwhile, so that only
// the file's own mode stands between the other user and the file.
class ModeDenial : public ReadDenial {
public:
    explicit ModeDenial(std::string path) : path_(std::move(path)) {
        folder_ = std::filesystem::path(path_).parent_path().string();
        struct stat st{};
        stat(path_.c_str(), &st);
        fileMode_ = st.st_mode & 07777;
        stat(folder_.c_str(), &st);
        folderMode_ = st.st_mode & 07777;
        chmod(path_.c_str(), 0);
        chmod(folder_.c_str(), 0777);
        launch = Launch::kUnprivileged;
        error = ERROR_ACCESS_DENIED;
    }
    ~ModeDenial() override {
        chmod(path_.c_str(), fileMode_);
        chmod(folder_.c_str(), folderMode_);
    }

private:
    std::string path_, folder_;
    mode_t fileMode_ = 0644, folderMode_ = 0755;
};

}  // namespace

std::unique_ptr<ReadDenial> DenyReading(const std::string& path, std::string* why) {
    *why = LaunchUnavailable(Launch::kUnprivileged);
    if (!why->empty()) return nullptr;
    return std::make_unique<ModeDenial>(path);
}

const bool kProfileFunctionsTakeTheCommitLock = true;

uint64_t PeakMemoryBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

}  // namespace processes_test
