#include "airfoil/data_archive.h"

namespace halvane::data_archive {

namespace {

Operations& slot() {
    static Operations installed;
    return installed;
}

}  // namespace

Operations set_operations(Operations operations) {
    Operations previous = std::move(slot());
    slot() = std::move(operations);
    return previous;
}

const Operations& operations() { return slot(); }

}  // namespace halvane::data_archive
