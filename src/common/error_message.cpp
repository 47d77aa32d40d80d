#include "common/error_message.h"

#include <cxxabi.h>

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "common/errors.h"

namespace halvane {

std::string error_message(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "メモリが足りません";
    return e.what();
}

std::string error_message(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return error_message(e);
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

std::string error_text(const std::exception& e) { return error_kind_of(e) + ": " + error_message(e); }

}  // namespace halvane
