#pragma once

#include <gtest/gtest.h>

#include <string>

#include "libs/ombric/Errors.h"
#include "libs/ombric/Types.h"
#include "tests/support/ScriptTestSupport.h"

namespace ombric::test {

// Fresh type registry in which CDVHero is a registered class.
class FrontEndTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        CTypes::GetClassType("CDVHero");
    }
};

// "line: message" of the error of type E that f raises; the error names the source.
template <class E, class F>
std::string ErrorAt(F&& f, const std::string& source) {
    try {
        f();
    } catch (const E& error) {
        EXPECT_EQ(error.GetLocation(), source);
        return std::to_string(error.GetLine()) + ": " + error.GetMessage();
    }
    return "no error";
}

// A source and what it should give.
struct TCase {
    std::string source;
    std::string expected;
};

}  // namespace ombric::test
