// One edit of a catalogue file, from reading it to replacing it: the file is
// parsed for editing and every collection in it loaded through the module;
// the caller describes the edit to an editor and the values the edited
// collection should load after it; the new text is then loaded through the
// module from a scratch file beside the destination (so that a strings file
// named relative to it is found) and compared, collection by collection,
// with what was intended: a write that would change how any other entry
// loads is refused. Only then is the file replaced atomically, and loaded
// once more.
#pragma once

#include <string>
#include <vector>

#include "platform/file_commit_lock.h"
#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/catalogue_editor.h"
#include "tools/catalogue/catalogue_input.h"
#include "tools/catalogue/catalogue_text.h"

namespace catalogue {

// A value the edit writes as a reference "@n": it must load as a text of the
// string list, not as the literal.
struct WrittenReference {
    size_t entry = 0;
    EntryKey key = kNameField;
    WideString literal;
};

class EditSession {
public:
    // `lock`, when given, is the commit lock of the file, taken before it was
    // read (its stamp then in `read`): the file is replaced only while it is
    // still that version.
    // Open() takes the input's bytes (parsed, then let go of).
    EditSession(CollectionSource& source, CatalogueInput& input, const CollectionPlace& place,
                platform::FileCommitLock* lock = nullptr, const platform::FileStamp& read = platform::FileStamp())
        : source_(source), input_(input), place_(place), lock_(lock), read_(read) {}

    // Fails the command when the file cannot be edited or a collection not loaded.
    void Open();

    const CatalogueText& text() const { return text_; }
    const CollectionValues& loaded() const { return loaded_; }
    bool collectionExists() const { return layout_.section != 0; }
    const CollectionLayout& layout() const { return layout_; }
    // The narrow section name of the edited collection.
    std::string SectionNameOf(const CollectionPlace& place) const;

    // What the edited collection should load after the edit (starts as loaded()).
    CollectionValues expected;
    std::vector<WrittenReference> references;
    // Set when the edit moves the collection to another place (rename).
    bool moved = false;
    CollectionPlace newPlace;

    // Checks and writes `destination` ("-": standard output), or prints the
    // diff. Returns the exit code; fails the command with the reason.
    int Commit(CatalogueEditor& editor, const std::string& destination, bool dryRun);

private:
    struct Collection {
        CollectionPlace place;
        std::string folded;    // its section's name, folded (narrow)
        std::string resolved;  // the section its keys come from, folded
        bool exists = false;
        CollectionValues values;
        std::string failure;  // why the module does not load it, or ""
    };

    std::vector<Collection> CollectionsOf(const CatalogueText& text) const;
    void LoadAll(const std::string& file, std::vector<Collection>& collections) const;
    std::string Verify(const std::string& file, const std::vector<Collection>& before) const;

    CollectionSource& source_;
    CatalogueInput& input_;
    CollectionPlace place_;
    platform::FileCommitLock* lock_;
    platform::FileStamp read_;
    CatalogueText text_;
    CollectionLayout layout_;
    CollectionValues loaded_;
    std::vector<Collection> collections_;
};

}  // namespace catalogue
