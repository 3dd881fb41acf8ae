// The JSON form of a catalogue (UTF-8):
//   {"name": "...", "entries": [{"Name": "...", "ID": 7, "ModuleID": 32,
//     "VuvedID": 0, "Exe": "...", "Params": "...", "DisplayTitle": "...",
//     "DisplayMessage": "...", "SameAs": "...", "written": {"Key": "..."}}, ...]}
// with "sameAs" (the collection's) and each entry's "SameAs" and "written"
// only where the file has them (see catalogue.schema.json).
// Reading it names the place of the first problem as a JSON pointer.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tools/catalogue/catalogue_client.h"

namespace catalogue {

nlohmann::ordered_json EntryToJson(const EntryValues& entry, const WrittenForms* written = nullptr);
nlohmann::ordered_json CollectionToJson(const CollectionValues& collection);

// False with `error` ("/entries/3/ID: ...") when the document has the wrong
// shape or a value of the wrong type. `hasName` tells whether "name" was given.
bool CollectionFromJson(const nlohmann::json& document, CollectionValues& collection, bool& hasName,
                        std::string& error);

// The JSON pointer of key `key` of entry `index`.
std::string EntryPointer(size_t index, EntryKey key);

}  // namespace catalogue
