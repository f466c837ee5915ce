/*
 * Tests for CProptree: how names are looked up among children, how props store several values,
 * what bad value indexes return, how added values are copied, how iterators walk, and that
 * deleting a root frees the whole tree. Each test builds a tree with AddProp and AddSection, then
 * reads it back through GetPropA, GetSection, GetValue or the iterators. HeapUse compares heap use
 * before and after a scope, so a zero change shows that everything the tree took was released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Proptree/Proptree.h"
#include "tests/support/HeapUse.h"

namespace {

// Calls Next until it returns null and collects each name in walk order; it needs only Next and
// GetName, so it serves both PropIterator and SectionIterator.
template <class Iterator>
std::vector<std::string> Names(Iterator it) {
    std::vector<std::string> names;
    while (auto* element = it.Next()) names.push_back(element->GetName());
    return names;
}

}  // namespace

// The tree holds two props named "a", a prop "A", two sections "s", and "deep" and "inner" one
// level below the first "s", so a lookup can be checked for duplicates, letter case and depth.
TEST(PropTree, LookupsTakeTheFirstExactNameAmongDirectChildren) {
    CProptree root;
    CProptree::Prop* first = root.AddProp("a", CVariant("first"));
    root.AddProp("a", CVariant("second"));
    CProptree::Prop* upper = root.AddProp("A");
    CProptree* firstSection = root.AddSection("s");
    root.AddSection("s");
    firstSection->AddSection("deep")->AddProp("inner");

    struct Case {
        const char* name;
        bool isProp;
        const void* expected;
    };
    // An expected nullptr marks a name that must not resolve: "a " is not trimmed to "a", "S" does
    // not match "s", and "inner" and "deep" live below the root, so the lookup does not descend.
    const Case cases[] = {
        {"a", true, first},       {"A", true, upper},         {"a ", true, nullptr}, {"", true, nullptr},
        {"inner", true, nullptr}, {"s", false, firstSection}, {"S", false, nullptr}, {"deep", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.isProp) {
            EXPECT_EQ(root.GetPropA(c.name), c.expected);
        } else {
            EXPECT_EQ(root.GetSection(c.name), c.expected);
        }
    }
    // The nested section does exist, so the null results for "deep" and "inner" come from lookups
    // staying among direct children.
    EXPECT_NE(firstSection->GetSection("deep"), nullptr);
}

TEST(PropTree, NamesAndValues) {
    CProptree tree("old");
    tree.SetName("new");
    EXPECT_EQ(tree.GetName(), "new");
    // A tree made without a name reports an empty one.
    EXPECT_EQ(CProptree().GetName(), "");

    CVariant one;
    one = 1;
    // Values keep the order they are given, so the value added later through AddValue lands at
    // index 2.
    CProptree::Prop* prop = tree.AddProp("p", one, CVariant("two"));
    prop->SetName("q");
    EXPECT_EQ(prop->GetName(), "q");
    prop->AddValue(CVariant("three"));
    ASSERT_EQ(prop->Size(), 3);
    EXPECT_EQ(prop->GetValue(0).ToInt(), 1);
    EXPECT_EQ((*prop)[1].ToString(), "two");
    // operator[] returns the same stored object as GetValue, not a copy.
    EXPECT_EQ(&(*prop)[2], &prop->GetValue(2));
    EXPECT_EQ((*prop)[2].ToString(), "three");
}

TEST(PropTree, BadIndexesGiveTheSharedEmptyValue) {
    CProptree tree;
    CProptree::Prop* none = tree.AddProp("none");
    CProptree::Prop* some = tree.AddProp("some", CVariant("x"));
    // A prop with no values hands back a null variant for index 0; its address is the shared
    // fallback checked below.
    const CVariant& empty = none->GetValue(0);
    EXPECT_EQ(empty.vt, CVariant::vtNull);
    // The list covers both int extremes; INT_MIN is spelled -2147483647 - 1 because 2147483648
    // does not fit in an int literal. Every bad index, on either prop, must return that one shared
    // object.
    for (int index : {-1, 0, 1, -2147483647 - 1, 2147483647}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(&none->GetValue(index), &empty);
        EXPECT_EQ(&(*none)[index], &empty);
        // Index 0 of "some" holds "x", so only the other indexes are expected to fall back.
        if (index != 0) {
            EXPECT_EQ(&some->GetValue(index), &empty);
        }
    }
    EXPECT_NE(&some->GetValue(0), &empty);
}

TEST(PropTree, AddedValuesAreCopies) {
    CVariant value("mine");
    CProptree tree;
    CProptree::Prop* prop = tree.AddProp("x", value);
    prop->AddValue(value);
    value = 5;
    EXPECT_EQ(prop->GetValue(0).ToString(), "mine");
    EXPECT_EQ(prop->GetValue(1).ToString(), "mine");
    // Distinct stringVal pointers show that each stored value owns its own text, separate from the
    // caller's variant.
    EXPECT_NE(prop->GetValue(0).stringVal, prop->GetValue(1).stringVal);
}

TEST(PropTree, IteratorsWalkInOrderAndStopAtNull) {
    CProptree tree;
    // An empty tree's iterators return null on the first call.
    EXPECT_EQ(tree.GetPropIterator().Next(), nullptr);
    EXPECT_EQ(tree.GetSectionIterator().Next(), nullptr);

    // Duplicate names are kept, and both iterators follow insertion order ("b", "a", "b") instead
    // of sorting.
    for (const char* name : {"b", "a", "b"}) {
        tree.AddProp(name);
        tree.AddSection(name);
    }
    EXPECT_EQ(Names(tree.GetPropIterator()), (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_EQ(Names(tree.GetSectionIterator()), (std::vector<std::string>{"b", "a", "b"}));

    CProptree::PropIterator it = tree.GetPropIterator();
    for (int i = 0; i < 3; ++i) EXPECT_NE(it.Next(), nullptr);
    // Once the walk is exhausted, further calls keep returning null.
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.Next(), nullptr);

    // An iterator walks the list as it was when it was made, also after the list grew.
    CProptree::SectionIterator grown = tree.GetSectionIterator();
    EXPECT_EQ(grown.Next()->GetName(), "b");
    for (int i = 0; i < 100; ++i) tree.AddSection("more");
    EXPECT_EQ(grown.Next()->GetName(), "a");
    EXPECT_EQ(grown.Next()->GetName(), "b");
    EXPECT_EQ(grown.Next(), nullptr);

    // A null entry ends the walk; lookups pass over it.
    CProptree withNull;
    withNull.AddProp("before");
    // The cast selects the overload that adopts a Prop pointer, so a null entry is stored between
    // "before" and "after".
    withNull.AddProp(static_cast<CProptree::Prop*>(nullptr));
    withNull.AddProp("after");
    withNull.AddSection(static_cast<CProptree*>(nullptr));
    EXPECT_EQ(Names(withNull.GetPropIterator()), std::vector<std::string>{"before"});
    // "after" sits behind the null entry, yet the lookup still finds it.
    EXPECT_NE(withNull.GetPropA("after"), nullptr);
    EXPECT_EQ(withNull.GetSection("x"), nullptr);
}

// Each of the 20 levels holds heap-allocated string values, a Prop and a section created with new
// and handed to the tree, and a child section for the next level. A zero heap change after
// deleting only the root shows that the tree frees adopted and nested members too.
TEST(PropTree, DeletingARootReleasesTheWholeTree) {
    HeapUse heap;
    {
        CProptree* root = new CProptree();
        CProptree* level = root;
        for (int depth = 0; depth < 20; ++depth) {
            level->AddProp("text", CVariant("a string value"), CVariant(std::string(100, 'x')));
            CProptree::Prop* adopted = new CProptree::Prop("adopted");
            adopted->AddValue(CVariant("owned"));
            level->AddProp(adopted);
            CProptree* adoptedSection = new CProptree("adoptedSection");
            adoptedSection->AddProp("p", CVariant("v"));
            level->AddSection(adoptedSection);
            level = level->AddSection("next");
        }
        delete root;
    }
    EXPECT_EQ(heap.Change(), 0);
}
