#include "common/error_message.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "common/errors.h"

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

std::string error_kind_of(const std::exception& e) {
    if (const auto* ours = dynamic_cast<const Error*>(&e)) return ours->kind();
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(e).name();
    std::free(demangled);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string error_text(const std::exception& e) { return error_kind_of(e) + ": " + e.what(); }

}  // namespace halvane
