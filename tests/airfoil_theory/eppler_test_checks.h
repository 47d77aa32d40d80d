// Checks shared by the tests of the Eppler program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"

// The statement fails with an InvalidValue carrying exactly this message.
#define EXPECT_INVALID(stmt, message)                       \
    try {                                                   \
        stmt;                                               \
        ADD_FAILURE() << "no error: " #stmt;                \
    } catch (const halvane::InvalidValue& e) {              \
        EXPECT_EQ(std::string(e.what()), message) << #stmt; \
    }
