// Where the tool obtains new run-string collections: the registered classes
// through COM activation, or a module file loaded the way a host loads it
// (LoadLibrary, then its DllGetClassObject).
#pragma once

#include <memory>
#include <string>

#include "contract/comobjs_interfaces.h"
#include "kit/com_ptr.h"
#include "platform/windows_api.h"

namespace catalogue {

class CollectionSource {
public:
    virtual ~CollectionSource() = default;
    // A new, empty collection of the plain or the COB class.
    virtual HRESULT CreateCollection(bool cob, kit::ComPtr<DIBraktRunStrings2>& out) = 0;
    // For messages: "registered classes" or the module's file name.
    virtual std::string Describe() const = 0;
};

// Activation through CoCreateInstance of the registered classes.
std::unique_ptr<CollectionSource> RegisteredClasses();

// Loads `narrowPath` and takes the collection classes' factories from its
// DllGetClassObject. The factories are also registered with
// CoRegisterClassObject for the life of the source, so that what the module
// itself activates by class id (the result of IDFindAll) comes from the same
// file. Null with `error` set when the file does not load or lacks the classes.
std::unique_ptr<CollectionSource> LoadModuleFile(const std::string& narrowPath, std::string& error);

}  // namespace catalogue
