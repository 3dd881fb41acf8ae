// The tool on Linux: the module is a shared library loaded through the
// stand-in run time; file names are byte strings.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

bool RegularFileExists(const std::string& path) { return KindOfFile(path) == FileKind::Regular; }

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
    if (RegularFileExists(beside)) return LoadModuleFile(beside, error);
    for (const char* relative : {COMOBJS_INSTALLED_MODULE, COMOBJS_BUILD_TREE_MODULE}) {
        const std::string path = ToolFolder() + relative;
        if (RegularFileExists(path)) return LoadModuleFile(path, error);
    }
    error = "no module found: give --module or set COMOBJS_MODULE (looked for " + beside + ")";
    return nullptr;
}

bool StandardErrorIsTerminal() { return isatty(2) == 1; }

std::string LoaderFailureReason(const std::string&) {
    // The stand-in's LoadLibraryA calls dlopen and nothing of the loader
    // after it, so the loader's own reason is still there.
    const char* reason = dlerror();
    return reason ? reason : "the loader gave no reason";
}

bool NarrowAbsolutePath(const std::string& utf8Name, std::string& narrow) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(utf8Name), ec);
    if (ec) return false;
    narrow = path.lexically_normal().string();
    return true;
}

FileKind KindOfFile(const std::string& narrowPath) {
    struct stat st;
    if (stat(narrowPath.c_str(), &st) != 0) return FileKind::Missing;
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    return S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
}

bool ReadRegularFile(const std::string& narrowPath, std::string& bytes, std::string& error) {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
    const int fd = open(narrowPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT ? "the file does not exist" : std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        close(fd);
        error = folder ? "a folder, not a file" : "not a regular file (a FIFO, a device or a socket)";
        return false;
    }
    bytes.clear();
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

ScratchFile::~ScratchFile() {
    if (!path_.empty()) unlink(path_.c_str());
}

bool ScratchFile::Create(std::string& error, const std::string& in) {
    std::string folder = in.empty() ? "/tmp" : in;
    if (const char* tmp = std::getenv("TMPDIR"); in.empty() && tmp && *tmp) folder = tmp;
    std::string name = folder + (folder.back() == '/' ? "" : "/") + (in.empty() ? "" : ".") + "comobjs-catalogue-XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0) {
        error = "cannot create a scratch file in " + folder + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    path_ = name;
    return true;
}

}  // namespace catalogue
