// A file name of the tool's own in a given folder, removed with the object.
#pragma once

#include <string>

namespace catalogue {

class ScratchFile {
public:
    // `folder` is narrow and ends in a separator (or is empty: the current folder).
    ScratchFile(const std::string& folder, const std::string& tag);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }
    // The file has been put in its final place: nothing to remove.
    void Release() { path_.clear(); }

private:
    std::string path_;
};

// The folder part of a narrow path, with its separator; empty when none.
std::string FolderOf(const std::string& narrowPath);

}  // namespace catalogue
