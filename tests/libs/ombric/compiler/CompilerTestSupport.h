#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/Verifier.h"
#include "libs/ombric/compiler/Compiler.h"
#include "tests/support/ScriptTestSupport.h"

namespace ombric::test {

// Compiles a source against the exported classes and the parent programs,
// links it, binds the parents and expects the code to pass the verifier.
inline std::unique_ptr<CProgram> CompileLinked(const std::string& source, CPPExports* exports,
                                               const std::vector<CProgram*>& parents = {},
                                               const std::string& name = "test.sc") {
    STContext context;
    context.SetExports(exports);
    for (CProgram* parent : parents) context.AddImport(parent->GetDeclaration());
    context.Compile(source, name);
    std::unique_ptr<CProgram> program = context.TakeProgram();
    program->Link();
    for (CProgram* parent : parents) program->AddImport(parent);
    EXPECT_EQ(FindBytecodeFault(*program), "") << source << "\n" << program->ListAllCode();
    return program;
}

// Compiles sources against two registered classes: CDVHero (properties Hp
// int, Speed float, Name string, Friend CDVHero; methods Heal(int) -> int,
// Say(string) -> void, Follow(CDVHero) -> bool, Act(...) without a declared
// result, Count(...) -> int) and CDVBoss, derived from CDVHero (property Rage
// int, method Roar() -> void).
class CompilerTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        hero = std::make_unique<TestClass>("CDVHero");
        boss = std::make_unique<TestClass>("CDVBoss");
        hero->Property("Hp", CTypes::Integer)
            .Property("Speed", CTypes::Float)
            .Property("Name", CTypes::String)
            .Property("Friend", hero->type)
            .Method("Heal", CTypes::Integer, {CTypes::Integer})
            .Method("Say", CTypes::Void, {CTypes::String})
            .Method("Follow", CTypes::Boolean, {hero->type})
            .VarMethod("Act", nullptr)
            .VarMethod("Count", CTypes::Integer);
        boss->Property("Rage", CTypes::Integer).Method("Roar", CTypes::Void);
        CClassRegistry::SetParent(hero->index, -1);
        CClassRegistry::SetParent(boss->index, hero->index);
        exports = CClassRegistry::CreateCPPExports();
    }
    void TearDown() override {
        exports.reset();
        boss.reset();
        hero.reset();
        ScriptTest::TearDown();
    }

    // Compiles, links to the classes and verifies the code.
    std::unique_ptr<CProgram> Compile(const std::string& source, const std::vector<CProgram*>& parents = {},
                                      const std::string& name = "test.sc") {
        return CompileLinked(source, exports.get(), parents, name);
    }

    // "line: message" of the compile or syntax error, the locus of a failed
    // check cut off (it is checked to be one); "no error" when it compiles.
    std::string CompileError(const std::string& source) {
        try {
            Compile(source, {}, "bad.sc");
        } catch (const CErrorLineAndLocation& error) {
            EXPECT_EQ(error.GetLocation(), "bad.sc");
            return std::to_string(error.GetLine()) + ": " + WithoutLocus(error.GetMessage());
        }
        return "no error";
    }

    // The message before the blank line and the check's locus, which must be
    // "Expression '...' failed in '...Tree.cpp', line: N".
    static std::string WithoutLocus(const std::string& message) {
        const std::size_t cut = message.find("\n\n");
        if (cut == std::string::npos) return message;
        static const std::regex locus(R"(Expression '.+' failed in '.*Tree\.cpp', line: \d+)");
        EXPECT_TRUE(std::regex_match(message.substr(cut + 2), locus)) << message;
        return message.substr(0, cut);
    }

    // The function's instructions joined by "; ", jump targets written as
    // "@n", the index of the target instruction within the function.
    static std::string Listing(const CProgram& program, const std::string& function) {
        std::istringstream lines(program.ListFunction(function));
        std::vector<std::string> texts;
        std::map<int, int> indexOf;
        for (std::string line; std::getline(lines, line);) {
            indexOf[std::stoi(line.substr(0, 5))] = static_cast<int>(texts.size());
            texts.push_back(line.substr(7));
        }
        static const std::regex jump(R"(^(jmp|jt|jt_pop|jnt|jnt_pop) (\d+)$)");
        std::string out;
        for (std::string& text : texts) {
            std::smatch match;
            if (std::regex_match(text, match, jump)) {
                const auto target = indexOf.find(std::stoi(match[2]));
                text = match[1].str() + " @" + (target == indexOf.end() ? "?" : std::to_string(target->second));
            }
            out += (out.empty() ? "" : "; ") + text;
        }
        return out;
    }

    std::unique_ptr<TestClass> hero;
    std::unique_ptr<TestClass> boss;
    std::unique_ptr<CPPExports> exports;
};

}  // namespace ombric::test
