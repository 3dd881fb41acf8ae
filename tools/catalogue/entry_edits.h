// What the commands that change a catalogue ask of the editor: values given
// by the user (JSON or KEY=VALUE) checked against what the catalogue can
// hold and turned into their stored form, compared with what loads now, and
// only what differs handed to the editor. A value the file writes as a
// reference, through SameAs or with a remark keeps that form.
#pragma once

#include <string>
#include <vector>

#include "tools/catalogue/catalogue_client.h"
#include "tools/catalogue/catalogue_editor.h"
#include "tools/catalogue/edit_session.h"

namespace catalogue {

// The forms the file writes beside the values `loaded` of the collection at
// `layout` (for export).
void AddWrittenForms(const CatalogueText& text, const CollectionLayout& layout, CollectionValues& loaded);

// The stored form of a text (narrow, line breaks as the file holds them), or
// false with `error` ("WHERE: reason") when the catalogue cannot hold it;
// `notes` gets what does not stop the edit.
bool StoredFormOf(const WideString& value, const std::string& where, std::string& stored,
                  std::vector<std::string>& notes, std::string& error);
bool StoredNameOf(const WideString& name, std::string& stored, std::vector<std::string>& notes, std::string& error);

enum class EditResult { Done, InvalidInput };

// The document (as CollectionFromJson reads it) made the collection's
// content: a new collection when there is none, else only what differs.
EditResult ImportCollection(EditSession& session, CatalogueEditor& editor, const CollectionValues& document,
                            bool hasName, std::vector<std::string>& notes, std::string& error);

// Entry `index` (of session.loaded()) given `values` for the keys in `keys`.
EditResult SetEntryValues(EditSession& session, CatalogueEditor& editor, size_t index,
                          const std::vector<EntryKey>& keys, const EntryValues& values, const std::string& where,
                          std::vector<std::string>& notes, std::string& error);

// "KEY=VALUE" arguments: the keys (matched without regard to case) and their
// values; numbers in decimal or 0x hexadecimal. False with `error`.
bool ParseAssignments(const std::vector<std::string>& assignments, std::vector<EntryKey>& keys, EntryValues& values,
                      std::string& error);

}  // namespace catalogue
