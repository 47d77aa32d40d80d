// The message of a caught failure, for reports made far from the catch.
#pragma once

#include <exception>
#include <string>

namespace halvane {

// what() of a standard exception; "不明なエラー" for anything else.
std::string error_message(std::exception_ptr error);

}  // namespace halvane
