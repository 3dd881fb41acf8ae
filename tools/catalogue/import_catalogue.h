// Import: a JSON collection becomes the sections the module's own IniSave
// writes for it. The values go into a scratch INI file in their stored form,
// a collection loads it, and that collection saves itself at the target's
// prefix and index into a second scratch file; only when that file loads back
// to exactly the values of the document is its text handed on, for the
// caller to put in the place of the collection's old sections.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/catalogue/catalogue_client.h"

namespace catalogue {

enum class ImportResult { Written, InvalidInput, Failed };

// `notes` receives remarks that do not stop the import; `error` names the
// place in the document (a JSON pointer) for InvalidInput.
// `target.file` is not used: `saved` receives the text of the saved sections.
ImportResult ImportCatalogue(CollectionSource& source, const nlohmann::json& document, const CollectionPlace& target,
                             std::string& saved, std::vector<std::string>& notes, std::string& error);

}  // namespace catalogue
