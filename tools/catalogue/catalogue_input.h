// A catalogue named on the command line, read once: its bytes for the lint
// and import, and a file name for the module. "-" is standard input, kept in
// a scratch file for the module to open.
#pragma once

#include <memory>
#include <string>

#include "tools/catalogue/host_platform.h"

namespace catalogue {

struct CatalogueInput {
    std::string display;     // as the user named it ("-" for standard input)
    std::string narrowPath;  // what the module and the profile functions open
    std::string bytes;
    std::shared_ptr<ScratchFile> scratch;
};

// False with `error` ("FILE: reason") when the file cannot be read: it is
// missing, a folder, a FIFO or device, or unreadable.
bool TryOpenCatalogue(const std::string& utf8Name, CatalogueInput& input, std::string& error);
// The same, failing the command (exit 3).
CatalogueInput OpenCatalogue(const std::string& utf8Name);
// A missing file reads as an empty catalogue, when its folder exists.
CatalogueInput OpenCatalogueOrNew(const std::string& utf8Name);
// Everything on standard input.
bool ReadStandardInput(std::string& bytes, std::string& error);

}  // namespace catalogue
