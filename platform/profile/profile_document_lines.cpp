// The document's lines as parsed, for editors that rewrite single lines and
// copy every other byte of the file as it was.
#include "platform/profile/profile_document.h"

namespace profile::detail {

bool Document::ParsedLines(const LineRecord*& lines, size_t& count) const noexcept {
    if (!inOrder_) return false;
    lines = lines_.data();
    count = lines_.size();
    return true;
}

}  // namespace profile::detail
