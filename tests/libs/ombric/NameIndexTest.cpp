/*
 * Tests CNameIndex, which maps hashes to positions in a name list the caller keeps. Find confirms
 * a candidate through a callback that returns the name at a position. The test runs with real
 * hashes and with all hashes equal, across 300 inserts and a Reserve, checks names that were never
 * added, and checks an empty index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/ombric/NameIndex.h"

namespace ombric::test {
namespace {

// Names found through their position, also when every name has the same hash
// (one long probe run) and across growth; missing names are not found.
TEST(NameIndex, FindsEveryNameAcrossGrowthAndEqualHashes) {
    struct TCase {
        const char* what;
        bool sameHash;
    } cases[] = {{"own hashes", false}, {"one hash for all", true}};
    for (const TCase& c : cases) {
        std::vector<std::string> names;
        CNameIndex index;
        const auto nameAt = [&names](std::int32_t at) -> const std::string& {
            return names[static_cast<std::size_t>(at)];
        };
        // With sameHash, every name hashes to 7, so every lookup must tell names apart only
        // through nameAt.
        const auto hashOf = [&c](const std::string& name) { return c.sameHash ? 7u : CNameIndex::Hash(name); };
        for (int i = 0; i < 300; ++i) {
            names.emplace_back("n").append(std::to_string(i));
            index.Add(hashOf(names.back()), static_cast<std::int32_t>(names.size() - 1));
        }
        EXPECT_EQ(index.Size(), 300u) << c.what;
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(index.Find(names[i], hashOf(names[i]), nameAt), static_cast<std::int32_t>(i)) << c.what;
        // None of these were added: names run from n0 to n299 without leading zeros, so "n01" and
        // "n300" are absent, as are "n" and the empty text.
        for (const std::string missing : {"n300", "n", "", "n01"})
            EXPECT_EQ(index.Find(missing, hashOf(missing), nameAt), -1) << c.what << " " << missing;
        index.Reserve(5000);
        EXPECT_EQ(index.Find("n299", hashOf("n299"), nameAt), 299) << c.what;
    }
    CNameIndex empty;
    // The empty index answers -1 even though the callback would match any position.
    EXPECT_EQ(empty.Find("x", [](std::int32_t) { return std::string_view("x"); }), -1);
}

}  // namespace
}  // namespace ombric::test
