// The tool on Linux: the module is a shared library loaded through the
// stand-in run time; file names are byte strings.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/catalogue/host_platform.h"

namespace catalogue {
namespace {

std::string ToolFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0) return std::string();
    std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

void PrepareStandardStreams() {}

std::unique_ptr<CollectionSource> OpenCollectionSource(const std::string& modulePath, std::string& error) {
    if (!modulePath.empty()) {
        std::string narrow;
        if (!NarrowAbsolutePath(modulePath, narrow)) narrow = modulePath;
        return LoadModuleFile(narrow, error);
    }
    if (const char* env = std::getenv("COMOBJS_MODULE"); env && *env) return LoadModuleFile(env, error);
    const std::string beside = ToolFolder() + "libcomobjs.so";
    if (FileExists(beside)) return LoadModuleFile(beside, error);
    for (const char* relative : {COMOBJS_INSTALLED_MODULE, COMOBJS_BUILD_TREE_MODULE}) {
        const std::string path = ToolFolder() + relative;
        if (FileExists(path)) return LoadModuleFile(path, error);
    }
    error = "no module found: give --module or set COMOBJS_MODULE (looked for " + beside + ")";
    return nullptr;
}

bool NarrowAbsolutePath(const std::string& utf8Name, std::string& narrow) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(utf8Name), ec);
    if (ec) return false;
    narrow = path.lexically_normal().string();
    return true;
}

bool FileExists(const std::string& narrowPath) {
    struct stat st;
    return stat(narrowPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderOfFileExists(const std::string& narrowPath) {
    const size_t slash = narrowPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : narrowPath.substr(0, slash);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(const std::string& narrowPath) { return unlink(narrowPath.c_str()) == 0; }

bool ReplaceFileWith(const std::string& from, const std::string& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

std::string ScratchFolder() {
    std::string folder = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) folder = tmp;
    if (folder.back() != '/') folder += '/';
    return folder;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

}  // namespace catalogue
