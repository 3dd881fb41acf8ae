#include "tools/catalogue/catalogue_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/tool_output.h"

namespace catalogue {
namespace {

bool NarrowName(const std::string& utf8Name, std::string& narrow, std::string& error) {
    if (NarrowAbsolutePath(utf8Name, narrow)) return true;
    error = utf8Name + ": the file name has no form in the ANSI code page";
    return false;
}

bool FromStandardInput(CatalogueInput& input, std::string& error) {
    input.display = "-";
    if (!ReadStandardInput(input.bytes, error)) return false;
    // Kept in the current folder, so that the module finds a strings file
    // named relative to the catalogue (.\\texts.ini) there, as it would
    // beside a catalogue file; in the temporary folder when the current one
    // takes no files.
    input.scratch = std::make_shared<ScratchFile>();
    std::string here, ignored;
    if (!NarrowAbsolutePath(".", here) || !input.scratch->Create(ignored, here)) {
        input.scratch = std::make_shared<ScratchFile>();
        if (!input.scratch->Create(error)) return false;
        Note("standard input is kept in the temporary folder: a strings file named relative to it is not found");
    }
    input.narrowPath = input.scratch->path();
    FILE* file = std::fopen(input.narrowPath.c_str(), "wb");
    const bool written = file && std::fwrite(input.bytes.data(), 1, input.bytes.size(), file) == input.bytes.size();
    if (!file || std::fclose(file) != 0 || !written) {
        error = "cannot keep standard input in " + input.narrowPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool ReadStandardInput(std::string& bytes, std::string& error) {
    bytes.clear();
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) bytes.append(chunk, n);
    if (std::ferror(stdin)) {
        error = std::string("cannot read standard input: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool TryOpenCatalogue(const std::string& utf8Name, CatalogueInput& input, std::string& error) {
    if (utf8Name == "-") return FromStandardInput(input, error);
    input.display = utf8Name;
    if (!NarrowName(utf8Name, input.narrowPath, error)) return false;
    std::string why;
    if (!ReadRegularFile(input.narrowPath, input.bytes, why)) {
        error = utf8Name + ": " + why;
        return false;
    }
    return true;
}

CatalogueInput OpenCatalogue(const std::string& utf8Name) {
    CatalogueInput input;
    std::string error;
    if (!TryOpenCatalogue(utf8Name, input, error)) Fail(kExitFailure, error);
    return input;
}

CatalogueInput OpenCatalogueOrNew(const std::string& utf8Name) {
    CatalogueInput input;
    std::string error;
    if (utf8Name != "-") {
        if (!NarrowName(utf8Name, input.narrowPath, error)) Fail(kExitFailure, error);
        if (KindOfFile(input.narrowPath) == FileKind::Missing) {
            input.display = utf8Name;
            return input;
        }
    }
    if (!TryOpenCatalogue(utf8Name, input, error)) Fail(kExitFailure, error + "; nothing was written");
    return input;
}

}  // namespace catalogue
