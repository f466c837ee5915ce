/*
 * Tests the exception classes from outside. what() is the kind's heading line, then the message,
 * then a blank line, while a plain CExceptionBase has no heading. The text is the same on every
 * call and on a copy. Both error kinds are caught through CExceptionBase before a std::exception
 * handler sees them.
 */
#include <gtest/gtest.h>

#include "framework/Exceptions.h"

TEST(Exceptions, WhatComposesKindMessageAndBlankLine) {
    // Holding each error as a CExceptionBase by value slices off the derived part, so these cases
    // pass only if the composed text lives in the base object.
    struct Case {
        CExceptionBase e;
        const char* expected;
    };
    // An empty message still gets its own line: heading, empty line, blank line, which gives the
    // three newlines of the first case.
    const Case cases[] = {
        {CRuntimeError(""), "Runtime Error:\n\n\n"},
        {CInternalError("x"), "Internal Error:\nx\n\n"},
        {CRuntimeError("Trying to read from mstream outside of its assigned memory block."),
         "Runtime Error:\nTrying to read from mstream outside of its assigned memory block.\n\n"},
        {CExceptionBase("plain"), "plain\n\n"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.e.what(), c.expected);
}

TEST(Exceptions, WhatIsStableAndCopiesAgree) {
    CRuntimeError e("m");
    std::string first = e.what();
    EXPECT_EQ(first, e.what());
    CRuntimeError copy(e);
    EXPECT_EQ(first, copy.what());
}

TEST(Exceptions, HandlersCatchByFamily) {
    // The CExceptionBase handler comes first, so "std" is returned only for exceptions outside
    // that family.
    auto throwsAs = [](auto thrower) {
        try {
            thrower();
        } catch (const CExceptionBase& e) {
            return std::string("base:") + e.what();
        } catch (const std::exception&) {
            return std::string("std");
        }
        return std::string("none");
    };
    EXPECT_EQ(throwsAs([] { throw CRuntimeError("a"); }), "base:Runtime Error:\na\n\n");
    EXPECT_EQ(throwsAs([] { throw CInternalError("b"); }), "base:Internal Error:\nb\n\n");
    EXPECT_EQ(throwsAs([] { throw std::runtime_error("c"); }), "std");
    EXPECT_THROW(throw CRuntimeError("d"), std::exception);
}
