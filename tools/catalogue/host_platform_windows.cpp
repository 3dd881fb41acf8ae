// The tool on Windows: the registered classes when there are any, else
// comobjs.dll loaded without registration; file names in the ANSI code page.
#include "tools/catalogue/host_platform.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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
    if (FileExists(beside)) return LoadModuleFile(beside, error);
    const std::string buildTree = ToolFolder() + COMOBJS_BUILD_TREE_MODULE;
    if (FileExists(buildTree)) return LoadModuleFile(buildTree, error);
    error = "the run-string classes are not registered and no module was found: give --module (looked for " +
            beside + ")";
    return nullptr;
}

bool NarrowAbsolutePath(const std::string& utf8Name, std::string& narrow) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::u8path(utf8Name), ec);
    if (ec) return false;
    return WideToNarrow(WideString(path.lexically_normal().wstring()), narrow);
}

bool FileExists(const std::string& narrowPath) {
    DWORD attributes = GetFileAttributesA(narrowPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderOfFileExists(const std::string& narrowPath) {
    const size_t slash = narrowPath.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : narrowPath.substr(0, slash + 1);
    DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& narrowPath) { return DeleteFileA(narrowPath.c_str()) != FALSE; }

bool ReplaceFileWith(const std::string& from, const std::string& to, std::string& error) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = "error " + std::to_string(GetLastError());
    return false;
}

std::string ScratchFolder() {
    char buffer[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    if (n == 0 || n > MAX_PATH) return ".\\";
    std::string folder(buffer, n);
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

unsigned long ProcessNumber() { return GetCurrentProcessId(); }

}  // namespace catalogue
