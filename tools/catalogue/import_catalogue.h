// Import: a JSON catalogue becomes a catalogue INI file written by the
// module's own IniSave. The values go into a scratch INI file in their
// stored form, a collection loads it, and that collection saves itself into
// a second scratch file beside the target; only when that file loads back to
// exactly the values of the document does it replace the target.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/catalogue/catalogue_client.h"

namespace catalogue {

enum class ImportResult { Written, InvalidInput, Failed };

// `notes` receives remarks that do not stop the import; `error` names the
// place in the document (a JSON pointer) for InvalidInput.
ImportResult ImportCatalogue(CollectionSource& source, const nlohmann::json& document, const CollectionPlace& target,
                             std::vector<std::string>& notes, std::string& error);

}  // namespace catalogue
