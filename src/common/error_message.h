// The message of a caught failure, for reports made far from the catch.
#pragma once

#include <exception>
#include <string>

namespace halvane {

// what() as the user reads it: "メモリが足りません" for a failed
// allocation, whose what() is the library's English.
std::string error_message(const std::exception& e);

// error_message of a standard exception; "不明なエラー" for anything else.
std::string error_message(std::exception_ptr error);

// The type name of an error for a "<type>: <message>" text: kind() of our
// errors, the plain class name (without namespaces) of other exceptions.
std::string error_kind_of(const std::exception& e);

// "<type>: <message>", as failure reports show a caught error, the message
// as error_message gives it.
std::string error_text(const std::exception& e);

}  // namespace halvane
