#include "tools/catalogue/scratch_file.h"

#include "tools/catalogue/host_platform.h"

namespace catalogue {

ScratchFile::ScratchFile(const std::string& folder, const std::string& tag) {
    static unsigned serial = 0;
    for (;;) {
        path_ = folder + "comobjs-catalogue-" + tag + "-" + std::to_string(ProcessNumber()) + "-" +
                std::to_string(++serial) + ".ini";
        if (!FileExists(path_)) break;
    }
}

ScratchFile::~ScratchFile() {
    if (!path_.empty()) RemoveFile(path_);
}

std::string FolderOf(const std::string& narrowPath) {
    const size_t end = narrowPath.find_last_of("\\/");
    return end == std::string::npos ? std::string() : narrowPath.substr(0, end + 1);
}

}  // namespace catalogue
