// What the tool's read and edit commands share, and how the command line
// calls them: the options each command takes, the session that loads the
// module, and the commands themselves (read_commands.cpp, edit_commands.cpp).
// Internal to the tool; its callers use tool_commands.h.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/catalogue_input.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/tool_output.h"

namespace catalogue {
namespace commands {

// A COM apartment for the thread, for as long as the tool runs.
class ComApartment {
public:
    ComApartment() : hr_(CoInitialize(nullptr)) {}
    ~ComApartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT hr_;
};

// Numbers are read as 64 bits and range-checked here, so that both builds
// refuse the same values with the same words.
inline bool FitsLong(const char* option, int64_t value, LONG& out) {
    if (value < INT32_MIN || value > INT32_MAX) {
        Fail(kExitUsage, std::string(option) + ": " + std::to_string(value) +
                             " lies outside the signed 32-bit range (-2147483648 to 2147483647)");
    }
    out = static_cast<LONG>(value);
    return true;
}

struct PlaceOptions {
    std::string prefix = "^";
    int64_t index = -1;
    bool cob = false;
    CLI::Option* prefixOption = nullptr;
    CLI::Option* indexOption = nullptr;

    void AddTo(CLI::App* command) {
        prefixOption = command->add_option("--prefix", prefix,
                                           "section prefix of the collection (\"^\": none, the section is RunStrings)")
                           ->capture_default_str();
        indexOption = command->add_option("--index", index, "index of the collection section (-1: none)")
                          ->capture_default_str();
        command->add_flag("--cob", cob, "load into the COB collection class instead of the plain one");
    }
    bool Given() const { return prefixOption->count() > 0 || indexOption->count() > 0; }
    LONG Index() const {
        LONG out = -1;
        FitsLong("--index", index, out);
        return out;
    }
};

// -v/--verbose, set by the command line.
extern bool g_verbose;

inline void Check(HRESULT hr, const std::string& error) {
    if (FAILED(hr)) Fail(kExitFailure, error);
}

inline CollectionPlace PlaceOf(const CatalogueInput& input, const PlaceOptions& options) {
    CollectionPlace place;
    place.file = input.narrowPath;
    place.prefix = options.prefix;
    place.index = options.Index();
    place.cob = options.cob;
    return place;
}

struct Session {
    ComApartment apartment;
    std::unique_ptr<CollectionSource> source;

    explicit Session(const std::string& modulePath) {
        std::string error;
        source = OpenCollectionSource(modulePath, error);
        if (!source) Fail(kExitFailure, error);
        if (g_verbose) Note("collections from " + source->Describe());
    }
    ~Session() { source.reset(); }

    CollectionValues Load(const CollectionPlace& place, kit::ComPtr<DIBraktRunStrings2>* keep = nullptr) const {
        kit::ComPtr<DIBraktRunStrings2> collection;
        std::string error;
        Check(LoadCollection(*source, place, collection, error), error);
        CollectionValues values;
        Check(ReadCollection(collection.get(), values, error), error);
        if (keep) *keep = collection;
        return values;
    }
};

enum class Form { Table, Tsv, Json };

struct NameMatch {
    std::string pattern;
    bool ignoreCase = false;
    bool Given() const { return !pattern.empty(); }
};

struct EditOptions {
    PlaceOptions place;
    std::string output;
    bool dryRun = false;

    void AddTo(CLI::App* command) {
        command->add_option("-o,--output", output,
                            "write the changed catalogue to this file (\"-\": standard output); FILE stays as it is");
        command->add_flag("--dry-run", dryRun,
                          "print the change as a unified diff (3 lines of context, the file's own line ends) "
                          "that patch -p0 and git apply take, and write nothing");
        place.AddTo(command);
    }
};

// Which entry: by ID (the first with it, as IDFind), by name (the first, as
// NameFind), or by its position.
struct EntryChoice {
    int64_t id = 0;
    std::string name;
    int64_t position = 0;
    CLI::Option* idOption = nullptr;
    CLI::Option* nameOption = nullptr;
    CLI::Option* positionOption = nullptr;

    void AddTo(CLI::App* command) {
        idOption = command->add_option("--id", id, "the entry with this ID (the first, as IDFind finds it)");
        nameOption = command->add_option("--name", name, "the entry with this name (the first, exact)");
        positionOption = command->add_option("--entry", position, "the entry at this position, from 0");
        idOption->excludes(nameOption)->excludes(positionOption);
        nameOption->excludes(positionOption);
    }
    bool Given() const { return idOption->count() + nameOption->count() + positionOption->count() > 0; }
    size_t Find(const CollectionValues& values, const std::string& display) const;
};

// ---- the read commands ----

int RunList(const std::string& modulePath, const std::string& file, const PlaceOptions& options, Form form);
int RunFind(const std::string& modulePath, const std::string& file, const PlaceOptions& options, bool byId,
            int64_t wideId, const std::string& name, const NameMatch& match, bool all, Form form);
int RunCheck(const std::string& modulePath, const std::vector<std::string>& files, const PlaceOptions& options,
             bool strict, bool json);
int RunExport(const std::string& modulePath, const std::string& file, const PlaceOptions& options,
              const std::string& output);

// ---- the edit commands ----

int RunImport(const std::string& modulePath, const std::string& jsonFile, const std::string& file,
              const EditOptions& options);
int RunSet(const std::string& modulePath, const std::string& file, const EditOptions& options,
           const EntryChoice& choice, const std::vector<std::string>& assignments);
int RunAdd(const std::string& modulePath, const std::string& file, const EditOptions& options,
           const std::vector<std::string>& assignments);
int RunRemove(const std::string& modulePath, const std::string& file, const EditOptions& options,
              const EntryChoice& choice);
int RunMove(const std::string& modulePath, const std::string& file, const EditOptions& options,
            const EntryChoice& choice, int64_t to);
int RunRename(const std::string& modulePath, const std::string& file, const EditOptions& options,
              CLI::Option* toPrefix, const std::string& newPrefix, int64_t newIndex, CLI::Option* nameGiven,
              const std::string& newName);
int RunNew(const std::string& modulePath, const std::string& file, const EditOptions& options, CLI::Option* nameGiven,
           const std::string& name);

}  // namespace commands
}  // namespace catalogue
