#include "tools/catalogue/edit_session.h"

#include <cstdio>
#include <unistd.h>

#include "platform/file_replace.h"
#include "support/catalogue_format.h"
#include "tools/catalogue/exit_codes.h"
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/system_text.h"
#include "tools/catalogue/text_checks.h"
#include "tools/catalogue/tool_output.h"

namespace catalogue {
namespace format = comobjs::catalogue_format;

namespace {

std::string Describe(const CollectionPlace& place) {
    return "[" + CollectionSectionName(place.prefix, place.index) + "]";
}

std::string ShownValue(const EntryValues& entry, EntryKey key) {
    return IsTextKey(key) ? Quoted(WideToUtf8(TextOf(entry, key))) : std::to_string(NumberOf(entry, key));
}

// The first way `actual` differs from `wanted`, or "".
std::string Difference(const CollectionValues& wanted, const CollectionValues& actual,
                       const std::vector<WrittenReference>* references) {
    if (wanted.name != actual.name) {
        return "its name would read " + Quoted(WideToUtf8(actual.name)) + " instead of " +
               Quoted(WideToUtf8(wanted.name));
    }
    if (wanted.entries.size() != actual.entries.size()) {
        return std::to_string(actual.entries.size()) + " entries would load instead of " +
               std::to_string(wanted.entries.size());
    }
    for (size_t i = 0; i < wanted.entries.size(); ++i) {
        for (EntryKey key : kEntryKeys) {
            bool reference = false;
            if (references) {
                for (const WrittenReference& r : *references) {
                    if (r.entry != i || r.key != key) continue;
                    reference = true;
                    if (TextOf(actual.entries[i], key) == r.literal) {
                        return "entry " + std::to_string(i) + " " + KeyName(key) + ": " +
                               Quoted(WideToUtf8(r.literal)) + " stays literal: the string list has no such text";
                    }
                }
            }
            if (reference || SameValue(wanted.entries[i], actual.entries[i], key)) continue;
            return "entry " + std::to_string(i) + " " + KeyName(key) + " would load as " +
                   ShownValue(actual.entries[i], key) + " instead of " + ShownValue(wanted.entries[i], key);
        }
    }
    return std::string();
}

std::string FolderOf(const std::string& path) {
    const size_t end = path.find_last_of("\\/");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

std::string BaseOf(const std::string& path) {
    const size_t end = path.find_last_of("\\/");
    return end == std::string::npos ? path : path.substr(end + 1);
}

// A file of the tool's own beside `path`, holding `bytes`: the module reads
// it as it will read the file itself. Removed with the object.
class CheckFile {
public:
    ~CheckFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    uint32_t Write(const std::string& besidePath, const std::string& bytes) {
        static unsigned serial = 0;
        path_ = FolderOf(besidePath) + "." + BaseOf(besidePath) + ".check-" + std::to_string(getpid()) + "-" +
                std::to_string(++serial);
        const uint32_t error = platform::ReplaceFileAtomically(path_, bytes);
        if (error != 0) path_.clear();
        return error;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

std::string EditSession::SectionNameOf(const CollectionPlace& place) const {
    std::string narrow;
    WideString wide;
    if (!Utf8ToWide(CollectionSectionName(place.prefix, place.index), wide) || !WideToNarrow(wide, narrow)) {
        Fail(kExitUsage, "--prefix: the section name has no form in the catalogue's code page");
    }
    return narrow;
}

std::vector<EditSession::Collection> EditSession::CollectionsOf(const CatalogueText& text) const {
    std::vector<Collection> found;
    std::vector<std::string> seen;
    auto add = [&](const CollectionPlace& place) {
        Collection c;
        c.place = place;
        c.place.cob = place_.cob;
        const std::string name = SectionNameOf(place);
        c.folded = LowerAscii(name);
        for (const std::string& s : seen) {
            if (s == c.folded) return;
        }
        seen.push_back(c.folded);
        const size_t section = text.FindSection(text.FromNarrow(name));
        c.exists = section != 0;
        const std::string sameAs = text.ToNarrow(SameAsOf(text, section));
        c.resolved = LowerAscii(std::string(format::ValuesSection(name, sameAs)));
        found.push_back(std::move(c));
    };
    add(place_);
    for (size_t s = 1; s < text.Sections().size(); ++s) {
        format::SectionPlace where;
        const std::string narrow = text.ToNarrow(text.Sections()[s].name);
        if (format::ParseSectionName(narrow, format::kCollectionTypeName, where) != format::SectionMatch::Match) continue;
        CollectionPlace place;
        place.prefix = NarrowToUtf8(where.prefix);
        place.index = where.index;
        add(place);
    }
    return found;
}

void EditSession::LoadAll(const std::string& file, std::vector<Collection>& collections) const {
    for (Collection& c : collections) {
        c.values = CollectionValues();
        c.failure.clear();
        if (!c.exists) continue;
        CollectionPlace place = c.place;
        place.file = file;
        kit::ComPtr<DIBraktRunStrings2> collection;
        // A collection the module does not load is compared by that alone.
        if (FAILED(LoadCollection(source_, place, collection, c.failure)) ||
            FAILED(ReadCollection(collection.get(), c.values, c.failure))) {
            if (c.failure.empty()) c.failure = "the module does not load it";
        }
    }
}

void EditSession::Open() {
    std::string error;
    if (!text_.Parse(input_.bytes, true, error)) Fail(kExitFailure, input_.display + ": " + error);
    // From here on the parsed document is the one copy of the old text.
    input_.bytes.clear();
    input_.bytes.shrink_to_fit();
    collections_ = CollectionsOf(text_);
    // A file not there yet (import, new) holds no collection.
    if (!input_.narrowPath.empty() && KindOfFile(input_.narrowPath) == FileKind::Regular) {
        LoadAll(input_.narrowPath, collections_);
    }
    if (!collections_.front().failure.empty()) {
        Fail(kExitFailure, input_.display + ": collection " + Describe(place_) + ": " + collections_.front().failure +
                               "; nothing was written");
    }
    loaded_ = collections_.front().values;
    if (!collections_.front().exists) loaded_.name = WideString();
    expected = loaded_;
    layout_ = LayoutOf(text_, text_.FromNarrow(SectionNameOf(place_)), loaded_.entries.size());
}

std::string EditSession::Verify(const std::string& file, const std::vector<Collection>& before) const {
    std::vector<Collection> now = before;
    if (moved) {
        Collection c;
        c.place = newPlace;
        c.place.cob = place_.cob;
        now.push_back(std::move(c));
    }
    // An edit adds the collection it edits where it is missing, and removes
    // no other.
    for (size_t k = 0; k < now.size(); ++k) {
        const bool target = moved ? k + 1 == now.size() : k == 0;
        now[k].exists = target || (k < before.size() && before[k].exists && !(moved && k == 0));
    }
    LoadAll(file, now);
    const std::string edited = before.front().resolved;
    for (size_t k = 0; k < now.size(); ++k) {
        if (moved && k == 0) continue;  // the old place is gone
        const bool target = moved ? k + 1 == now.size() : k == 0;
        const bool shares = !target && k < before.size() && before[k].exists && before[k].resolved == edited;
        const bool intended = target || shares;
        const std::string failedBefore = k < before.size() ? before[k].failure : std::string();
        if (!failedBefore.empty() && now[k].failure == failedBefore) continue;
        if (!now[k].failure.empty() || !failedBefore.empty()) {
            return "collection " + Describe(now[k].place) + (now[k].failure.empty()
                                                                 ? " would load, where the module does not load it now"
                                                                 : " would not load: " + now[k].failure);
        }
        const std::string difference =
            Difference(intended ? expected : before[k].values, now[k].values, intended ? &references : nullptr);
        if (difference.empty()) continue;
        if (target) return "the collection would not load as intended: " + difference;
        return "collection " + Describe(now[k].place) + " would load differently: " + difference;
    }
    return std::string();
}

int EditSession::Commit(CatalogueEditor& editor, const std::string& destination, bool dryRun) {
    std::string error;
    if (!editor.Finish(error)) Fail(kExitFailure, input_.display + ": " + error + "; nothing was written");
    const ChangeSet& changes = editor.changes();
    if (changes.Empty()) {
        Note(input_.display + (dryRun ? ": nothing would change" : ": nothing to change; the file was not written"));
        return kExitOk;
    }
    // The new file is the one copy of the text beside the parsed document.
    std::string bytes = changes.Apply();
    if (text_.Utf16()) bytes = text_.Encode(bytes);

    std::string narrowDestination = input_.narrowPath;
    if (destination != "-" && !NarrowAbsolutePath(destination, narrowDestination)) {
        Fail(kExitFailure, destination + ": the file name has no form in the ANSI code page");
    }
    if (destination != "-") {
        switch (KindOfFile(narrowDestination)) {
            case FileKind::Folder: Fail(kExitFailure, destination + ": a folder, not a file; nothing was written");
            case FileKind::Other:
                Fail(kExitFailure, destination + ": not a regular file (a FIFO, a device or a socket); nothing was written");
            default: break;
        }
    }
    {
        CheckFile check;
        ScratchFile elsewhere;
        std::string checkPath;
        if (const uint32_t failure = check.Write(narrowDestination, bytes)) {
            // A dry run may show what it cannot write: the check then reads from the temporary folder.
            std::string why;
            if (!dryRun || !elsewhere.Create(why) || platform::ReplaceFileAtomically(elsewhere.path(), bytes) != 0) {
                Fail(kExitFailure, (destination == "-" ? input_.display : destination) +
                                       ": cannot write the file: " + Win32ErrorText(failure));
            }
            checkPath = elsewhere.path();
        } else {
            checkPath = check.path();
        }
        const std::string refused = Verify(checkPath, collections_);
        if (!refused.empty()) {
            Fail(kExitFindings, input_.display + ": the edit is refused: " + refused + "; nothing was written");
        }
    }
    if (dryRun) {
        // The diff is of FILE, whatever -o names: patch applies it to FILE.
        Print(changes.UnifiedDiff(input_.display));
        return kExitOk;
    }
    if (destination == "-") {
        Print(bytes);
        return kExitOk;
    }
    const bool locked = lock_ && narrowDestination == input_.narrowPath;
    const uint32_t failure = locked ? platform::ReplaceLockedFile(*lock_, bytes, read_)
                                    : platform::ReplaceFileAtomically(narrowDestination, bytes);
    if (failure == platform::kErrorFileChanged && locked) {
        Fail(kExitFailure, destination + ": another program changed the file while the tool read it; it is left as "
                                         "the other program wrote it: run the command again");
    }
    if (failure != 0) {
        Fail(kExitFailure, destination + ": cannot write the file: " + Win32ErrorText(failure) + "; it is left as it was");
    }
    // The file as written, loaded once more.
    const std::string refused = Verify(narrowDestination, collections_);
    if (!refused.empty()) {
        if (narrowDestination == input_.narrowPath) {
            // The document holds the old text as it was read (checked when it was parsed).
            bytes = text_.Encode(text_.Content());
            if (lock_) platform::ReplaceLockedFile(*lock_, bytes, platform::GetFileStamp(narrowDestination.c_str()));
            else platform::ReplaceFileAtomically(narrowDestination, bytes);
        }
        Fail(kExitFailure, destination + ": the file as written does not load as intended (" + refused +
                               "); the old content was put back");
    }
    return kExitOk;
}

}  // namespace catalogue
