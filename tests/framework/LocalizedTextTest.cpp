#include <gtest/gtest.h>

#include <string>

#include "framework/LocalizedText.h"

namespace {

using Text = CLocalizedText<std::string>;
using WideText = CLocalizedText<std::u16string>;

// Sets the current narrow language for one test and restores it afterwards.
class LocalizedText : public testing::Test {
protected:
    void SetUp() override { saved = Text::GetCurrentLanguage(); }
    void TearDown() override { Text::SetCurrentLanguage(saved); }
    int saved = 0;
};

}  // namespace

TEST_F(LocalizedText, MissingLanguageReadsEmptyAndGainsAnEntry) {
    Text::SetCurrentLanguage(2);
    Text t("dobry den");
    Text::SetCurrentLanguage(3);
    EXPECT_EQ(t.Get(), "");
    ASSERT_EQ(t.Entries().size(), 2u);
    EXPECT_EQ(t.Entries()[1].first, 3);
    Text::SetCurrentLanguage(2);
    EXPECT_EQ(static_cast<std::string&>(t), "dobry den");
}

TEST_F(LocalizedText, AssignmentSetsOnlyTheCurrentLanguage) {
    Text::SetCurrentLanguage(2);
    Text t("two");
    Text::SetCurrentLanguage(0);
    EXPECT_EQ(t = std::string("zero"), "zero");
    Text::SetCurrentLanguage(2);
    EXPECT_EQ(t.Get(), "two");
    Text::SetCurrentLanguage(0);
    EXPECT_EQ(t.Get(), "zero");
}

// -1 (an unknown language code) is a real language, not "nothing cached".
TEST_F(LocalizedText, UnknownLanguageNumberIsAnOrdinaryLanguage) {
    Text::SetCurrentLanguage(-1);
    Text t("unknown");
    Text::SetCurrentLanguage(0);
    t = std::string("zero");
    Text::SetCurrentLanguage(-1);
    EXPECT_EQ(t.Get(), "unknown");
    EXPECT_EQ(t.Entries().size(), 2u);
}

TEST_F(LocalizedText, ClearOtherLanguagesKeepsEntries) {
    Text::SetCurrentLanguage(0);
    Text t("nula");
    Text::SetCurrentLanguage(1);
    t = std::string("jedna");
    Text::SetCurrentLanguage(2);
    t = std::string("dva");
    Text::SetCurrentLanguage(1);
    t.ClearOtherLanguages();
    EXPECT_EQ(t.Entries().size(), 3u);
    EXPECT_EQ(t.Get(), "jedna");
    Text::SetCurrentLanguage(0);
    EXPECT_EQ(t.Get(), "");
    Text::SetCurrentLanguage(2);
    EXPECT_EQ(t.Get(), "");
}

TEST_F(LocalizedText, EqualityLooksOnlyAtTheLeftLanguages) {
    Text::SetCurrentLanguage(2);
    Text left("a");
    Text right("a");
    Text::SetCurrentLanguage(3);
    right = std::string("b");
    EXPECT_TRUE(left == right);
    EXPECT_FALSE(right == left);
    EXPECT_TRUE(right != left);
    Text::SetCurrentLanguage(2);
    Text other("c");
    EXPECT_TRUE(left != other);
}

TEST_F(LocalizedText, CopyFindsItsOwnCurrentEntry) {
    Text::SetCurrentLanguage(1);
    Text source("one");
    Text::SetCurrentLanguage(4);
    source = std::string("four");
    Text copy(source);
    Text assigned;
    assigned = source;
    source = std::string("changed");
    EXPECT_EQ(copy.Get(), "four");
    EXPECT_EQ(assigned.Get(), "four");
    Text::SetCurrentLanguage(1);
    EXPECT_EQ(assigned.Get(), "one");
}

TEST_F(LocalizedText, NarrowAndWideHaveTheirOwnLanguage) {
    int savedWide = WideText::GetCurrentLanguage();
    Text::SetCurrentLanguage(5);
    WideText::SetCurrentLanguage(6);
    WideText w(u"\u017eaba");
    EXPECT_EQ(Text::GetCurrentLanguage(), 5);
    EXPECT_EQ(w.Entries()[0].first, 6);
    EXPECT_EQ(w.Get(), u"\u017eaba");
    WideText::SetCurrentLanguage(savedWide);
}
