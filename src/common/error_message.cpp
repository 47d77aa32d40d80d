#include "common/error_message.h"

namespace halvane {

std::string error_message(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "不明なエラー";
    }
}

}  // namespace halvane
