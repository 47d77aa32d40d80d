// What a caught failure says when it is reported far from its catch.
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/language.h"

namespace halvane {
namespace {

template <class E>
std::exception_ptr thrown(E e) {
    return std::make_exception_ptr(e);
}

TEST(ErrorMessage, SaysWhatEachFailureIsInTheUsersWords) {
    struct Case {
        std::exception_ptr error;
        std::string message, text;
    };
    const Case cases[] = {
        {thrown(InvalidValue("翼幅は正の値にしてください")), "翼幅は正の値にしてください",
         "InvalidValue: 翼幅は正の値にしてください"},
        {thrown(std::runtime_error("stopped")), "stopped", "runtime_error: stopped"},
        // The library's what() is "std::bad_alloc", English in either language.
        {thrown(std::bad_alloc()), "メモリが足りません", "bad_alloc: メモリが足りません"},
        {thrown(std::bad_array_new_length()), "メモリが足りません", "bad_array_new_length: メモリが足りません"},
        {thrown(42), "不明なエラー", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_message(c.error), c.message);
        if (c.text.empty()) continue;
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(error_text(e), c.text);
        }
    }
    EXPECT_EQ(english_form("メモリが足りません"), "Out of memory");
}

}  // namespace
}  // namespace halvane
