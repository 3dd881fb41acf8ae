// The stand-in's registry has one view for every process.
#include "module/registrar.h"

namespace comobjs {

bool KeyInOtherView(const RegistryRoot&, const WString&) noexcept { return false; }

}  // namespace comobjs
