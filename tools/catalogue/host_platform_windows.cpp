// The tool on Windows: the registered classes when there are any, else
// comobjs.dll loaded without registration; file names in the ANSI code page.
#include "tools/catalogue/host_platform.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/catalogue/system_text.h"
#include "tools/catalogue/text_codec.h"

namespace catalogue {
namespace {

std::string ToolFolder() {
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string path(buffer, n);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

bool ClassesRegistered() {
    kit::ComPtr<IClassFactory> factory;
    return SUCCEEDED(CoGetClassObject(CLSID_BraktRunStrings, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                      factory.put_void()));
}

bool RegularFileExists(const std::string& path) { return KindOfFile(path) == FileKind::Regular; }

UINT g_consoleCodePage = 0;

void RestoreConsoleCodePage() { SetConsoleOutputCP(g_consoleCodePage); }

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        return args;
    }
    for (int i = 1; i < count; ++i) args.push_back(WideToUtf8(WideString(wide[i])));
    LocalFree(wide);
    return args;
}

void PrepareStandardStreams() {
    // The same bytes as on Linux: "\n" stays "\n" in pipes and files.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The console's code page outlives the tool: it is put back at exit.
    g_consoleCodePage = GetConsoleOutputCP();
    if (g_consoleCodePage != 0 && g_consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(RestoreConsoleCodePage);
    }
}

std::unique_ptr<CollectionSource> OpenCollectionSource(const std::string& modulePath, std::string& error) {
    std::string narrow;
    if (!modulePath.empty()) {
        if (!NarrowAbsolutePath(modulePath, narrow)) narrow = modulePath;
        return LoadModuleFile(narrow, error);
    }
    if (const char* env = std::getenv("COMOBJS_MODULE"); env && *env) return LoadModuleFile(env, error);
    if (ClassesRegistered()) return RegisteredClasses();
    const std::string beside = ToolFolder() + "comobjs.dll";
    if (RegularFileExists(beside)) return LoadModuleFile(beside, error);
    const std::string buildTree = ToolFolder() + COMOBJS_BUILD_TREE_MODULE;
    if (RegularFileExists(buildTree)) return LoadModuleFile(buildTree, error);
    error = "the run-string classes are not registered and no module was found: give --module (looked for " +
            beside + ")";
    return nullptr;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::string LoaderFailureReason(const std::string& path) { return Win32ErrorText(GetLastError(), path); }

bool NarrowAbsolutePath(const std::string& utf8Name, std::string& narrow) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::u8path(utf8Name), ec);
    if (ec) return false;
    return WideToNarrow(WideString(path.lexically_normal().wstring()), narrow);
}

FileKind KindOfFile(const std::string& narrowPath) {
    const DWORD attributes = GetFileAttributesA(narrowPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
    // Device names (NUL, CON, COM1) have attributes too: only an open tells.
    HANDLE file = CreateFileA(narrowPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FileKind::Regular;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
}

bool ReadRegularFile(const std::string& narrowPath, std::string& bytes, std::string& error) {
    const DWORD attributes = GetFileAttributesA(narrowPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "a folder, not a file";
        return false;
    }
    HANDLE file = CreateFileA(narrowPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = code == ERROR_FILE_NOT_FOUND ? "the file does not exist" : Win32ErrorText(code);
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        error = "not a regular file (a pipe or a device)";
        return false;
    }
    bytes.clear();
    char chunk[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) {
            error = Win32ErrorText(GetLastError());
            CloseHandle(file);
            return false;
        }
        if (n == 0) break;
        bytes.append(chunk, n);
    }
    CloseHandle(file);
    return true;
}

ScratchFile::~ScratchFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
}

bool ScratchFile::Create(std::string& error, const std::string& in) {
    char folder[MAX_PATH + 1];
    DWORD n = in.size() < MAX_PATH ? static_cast<DWORD>(in.size()) : 0;
    if (!in.empty() && n > 0) std::memcpy(folder, in.c_str(), in.size() + 1);
    else n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH) {
        error = "no temporary folder: " + Win32ErrorText(GetLastError());
        return false;
    }
    // A unique number of the system's choosing; the file is created by the call.
    char name[MAX_PATH + 1];
    if (GetTempFileNameA(folder, "cat", 0, name) == 0) {
        error = std::string("cannot create a scratch file in ") + folder + ": " + Win32ErrorText(GetLastError());
        return false;
    }
    path_ = name;
    return true;
}

}  // namespace catalogue
