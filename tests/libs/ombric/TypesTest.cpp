/*
 * Exercises the CTypes type registry: the five basic types and string present once the ScriptTest
 * fixture has set up, derived array, reference and property-reference types built once per name
 * and found again by name or index, the queries that answer -1, null or false for a null type, the
 * name dump and DeleteAll. Types are handed out as shared TypePtr values, so each check compares
 * pointers, not structure. A derived type's printed name is also its registry key, which is why an
 * existing name wins over the kind a later request asks for.
 */
#include <gmock/gmock.h>

#include "tests/support/ScriptTestSupport.h"
#include "libs/ombric/TypeMap.h"

namespace ombric::test {
namespace {

using Types = ScriptTest;

TEST_F(Types, BasicTypesAndStringAfterInit) {
    // Both arrays are indexed by basic code, so position k is the code Get takes and GetBasicCode
    // returns: void is 0 and object is 4.
    const TypePtr basics[] = {CTypes::Void, CTypes::Boolean, CTypes::Integer, CTypes::Float, CTypes::Object};
    const char* names[] = {"void", "bool", "int", "float", "object"};
    for (int code = 0; code < 5; ++code) {
        SCOPED_TRACE(names[code]);
        ASSERT_NE(basics[code], nullptr);
        EXPECT_EQ(CTypes::Get(code), basics[code]);
        EXPECT_EQ(CTypes::FindType(names[code]), basics[code]);
        EXPECT_EQ(basics[code]->GetName(), names[code]);
        EXPECT_EQ(basics[code]->Class(), CType::tkBasic);
        EXPECT_EQ(basics[code]->GetBasicCode(), code);
    }
    EXPECT_EQ(CTypes::FindType("string"), CTypes::String);
    EXPECT_EQ(CTypes::String->Class(), CType::tkObject);
    EXPECT_FALSE(CTypes::IsBasic(CTypes::String));
    // string is an object-kind type and the first registered class, so the class registry and
    // CStringObject's class data both give it index 0.
    EXPECT_EQ(CClassRegistry::FindClass("string"), 0);
    EXPECT_EQ(ClassData<CStringObject>().index, 0);
}

TEST_F(Types, GetRejectsUnknownBasicCodes) {
    // -1 alone is answered with null; each other tested code outside 0 to 4 throws an internal
    // error instead.
    EXPECT_EQ(CTypes::Get(-1), nullptr);
    for (int code : {5, -2, 100}) {
        EXPECT_EQ(ErrorText<CScriptInternalError>([&] { CTypes::Get(code); }),
                  "Ombric internal error: CTypes::Get(basicType), missing TypePtr representation.\n\n");
    }
}

TEST_F(Types, DerivedTypesAreCreatedOnceByName) {
    // GetClassType registers the name as an object-kind type on first use and returns the same
    // pointer afterwards.
    TypePtr zone = CTypes::GetClassType("CDVZone");
    TypePtr ints10 = CTypes::GetArrayType(CTypes::Integer, 10);
    // A name appends each size or suffix to its element's name, so an array of 4 float[3] is
    // float[3][4]; the element of a reference is the referenced type, a class has none, and a
    // negative size is kept as given.
    struct Case {
        TypePtr type;
        const char* name;
        std::int32_t kind;
        TypePtr element;
    } cases[] = {
        {ints10, "int[10]", CType::tkArray, CTypes::Integer},
        {CTypes::GetArrayType(CTypes::GetArrayType(CTypes::Float, 3), 4), "float[3][4]", CType::tkArray,
         CTypes::GetArrayType(CTypes::Float, 3)},
        {CTypes::GetArrayType(CTypes::Integer, -5), "int[-5]", CType::tkArray, CTypes::Integer},
        {CTypes::GetReferenceType(zone), "CDVZone&", CType::tkReference, zone},
        {CTypes::GetPropertyReferenceType(CTypes::Integer), "int&p", CType::tkPropertyReference, CTypes::Integer},
        {zone, "CDVZone", CType::tkObject, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.type, nullptr);
        EXPECT_EQ(c.type->GetName(), c.name);
        EXPECT_EQ(c.type->Class(), c.kind);
        EXPECT_EQ(c.type->GetElementType(), c.element);
        // Lookup by the printed name gives back the same pointer, which is how a repeated request
        // returns the existing type.
        EXPECT_EQ(CTypes::FindType(c.name), c.type);
        EXPECT_EQ(CTypes::FromIndex(c.type->GetIndex()), c.type) << "the index names the type in code";
    }
    // A second request with the same element and size returns the first pointer rather than a new
    // type.
    EXPECT_EQ(CTypes::GetArrayType(CTypes::Integer, 10), ints10);
    EXPECT_EQ(ints10->GetArraySize(), 10);
    EXPECT_EQ(CTypes::GetClassType("CDVZone"), zone);
}

TEST_F(Types, ReferenceOfAReferenceIsItself) {
    TypePtr intRef = CTypes::GetReferenceType(CTypes::Integer);
    TypePtr intPropRef = CTypes::GetPropertyReferenceType(CTypes::Integer);
    // A reference of either kind to a reference is that type itself: int& stays int& even when a
    // property reference is asked for, and int&p stays int&p.
    EXPECT_EQ(CTypes::GetReferenceType(intRef), intRef);
    EXPECT_EQ(CTypes::GetPropertyReferenceType(intRef), intRef);
    EXPECT_EQ(CTypes::GetReferenceType(intPropRef), intPropRef);
    EXPECT_EQ(CTypes::StripReference(intRef), CTypes::Integer);
    EXPECT_EQ(CTypes::StripReference(intPropRef), CTypes::Integer);
    EXPECT_EQ(CTypes::StripReference(CTypes::Float), CTypes::Float);
    // StripReference passes non-reference types and null through unchanged.
    EXPECT_EQ(CTypes::StripReference(nullptr), nullptr);
}

TEST_F(Types, ExistingNameWinsWhateverItsKind) {
    // A class registered under a name that looks like a derived type keeps it.
    TypePtr odd = CTypes::GetClassType("int&");
    // The reference request finds the name int& already taken and returns that object-kind class.
    EXPECT_EQ(CTypes::GetReferenceType(CTypes::Integer), odd);
    EXPECT_EQ(odd->Class(), CType::tkObject);
    // Likewise a class request for a basic name yields the basic type.
    EXPECT_EQ(CTypes::GetClassType("int"), CTypes::Integer);
}

TEST_F(Types, NullTypesAnswerFalse) {
    EXPECT_EQ(CTypes::GetArrayType(nullptr, 3), nullptr);
    EXPECT_EQ(CTypes::GetReferenceType(nullptr), nullptr);
    EXPECT_EQ(CTypes::GetPropertyReferenceType(nullptr), nullptr);
    // Kind and BasicCode use -1 to mean no type.
    EXPECT_EQ(CTypes::Kind(nullptr), -1);
    EXPECT_EQ(CTypes::BasicCode(nullptr), -1);
    EXPECT_FALSE(CTypes::IsBasic(nullptr));
    EXPECT_FALSE(CTypes::IsReferenceKind(nullptr));
    EXPECT_FALSE(IsObjectType(nullptr));
    EXPECT_EQ(CTypes::FromIndex(-1), nullptr);
    // Valid indexes run from 0 to Count() - 1; both ends outside return null.
    EXPECT_EQ(CTypes::FromIndex(CTypes::Count()), nullptr);
}

TEST_F(Types, Predicates) {
    TypePtr game = CTypes::GetClassType("CDVGame");
    EXPECT_TRUE(IsObjectType(game));
    EXPECT_TRUE(IsObjectType(CTypes::Object));
    EXPECT_TRUE(IsObjectType(CTypes::String));
    EXPECT_FALSE(IsObjectType(CTypes::Integer));
    // An array of objects is not itself an object type.
    EXPECT_FALSE(IsObjectType(CTypes::GetArrayType(game, 2)));
    EXPECT_TRUE(CTypes::IsReferenceKind(CTypes::GetReferenceType(game)));
    EXPECT_TRUE(CTypes::IsReferenceKind(CTypes::GetPropertyReferenceType(game)));
    EXPECT_TRUE(CTypes::GetReferenceType(game)->IsRef());
    // Both reference kinds pass IsReferenceKind, but IsRef holds only for the ordinary reference.
    EXPECT_FALSE(CTypes::GetPropertyReferenceType(CTypes::Float)->IsRef());
    for (int code = -1; code <= 5; ++code) {
        // With the codes of the first test, 1 to 3 (bool, int, float) are arithmetic and only 1
        // and 2 (bool, int) are integral.
        EXPECT_EQ(CTypes::IsArithmeticCode(code), code >= 1 && code <= 3) << code;
        EXPECT_EQ(CTypes::IsIntegralCode(code), code == 1 || code == 2) << code;
    }
}

TEST_F(Types, DumpNamesInByteOrder) {
    CTypes::GetClassType("CDVGame");
    CTypes::GetClassType("apple");
    ::testing::internal::CaptureStdout();
    CTypes::DumpNames();
    // Sorting by bytes puts capitalised CDVGame before lowercase apple and the basic names; every
    // entry, the last included, ends with a comma and a space.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "CDVGame, apple, bool, float, int, object, string, void, \n");
}

TEST_F(Types, DeleteAllEmptiesTheRegistry) {
    CTypes::GetClassType("CDVGame");
    CTypes::DeleteAll();
    EXPECT_EQ(CTypes::FindType("CDVGame"), nullptr);
    EXPECT_EQ(CTypes::FindType("int"), nullptr);
    EXPECT_EQ(CTypes::Count(), 0);
    // The static basic-type pointers are reset to null along with the registry.
    EXPECT_EQ(CTypes::Integer, nullptr);
}

}  // namespace
}  // namespace ombric::test
