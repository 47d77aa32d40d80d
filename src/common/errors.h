// The failures of the model code. Every message is the user-facing Japanese
// text; windows show what() as it is. kind() is a stable name that survives
// being passed between processes.
#pragma once

#include <stdexcept>
#include <string>

namespace halvane {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* kind() const noexcept { return "Error"; }
};

// Invalid input: a value out of range, text that is not a number, a table of
// the wrong shape.
class InvalidValue : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "InvalidValue"; }
};

// A calculation stopped on request. The text names the method and ends in
// "を停止しました".
class Cancelled : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "Cancelled"; }
    // "<method>を停止しました"
    static Cancelled for_method(const std::string& method) {
        return Cancelled(method + "を停止しました");
    }
};

// A calculation ended by its caller: the progress callback that the caller
// handed to a solver raises it, and the solver lets it pass unchanged. It
// carries no text; the caller reports the stop in its own words.
class CalculationCancelled : public Cancelled {
public:
    CalculationCancelled() : Cancelled("") {}
    const char* kind() const noexcept override { return "CalculationCancelled"; }
};

// An external program or a wait that did not finish in time.
class TimeoutError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "Timeout"; }
};

// A file or an external program that is not there.
class FileNotFound : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "FileNotFound"; }
};

// Rebuilds an error of the given kind (as kind() names it) with its message,
// for failures reported from another process.
[[noreturn]] void throw_error_of_kind(const std::string& kind, const std::string& message);

}  // namespace halvane
