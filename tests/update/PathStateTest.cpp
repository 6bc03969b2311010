// Path-state maps of the game check.
#include "update/PathState.h"

#include <gtest/gtest.h>

namespace {

TEST(PathState, ParentsAreCollectedWithTheirCaseAndExcludedFoldersHideWhatIsBelow) {
    VerFileMap entries;
    VerFileEntry file;
    file.path = L"Data\\Map\\X.bin";
    file.md5 = "ABC";
    entries[MakeVerFileKey(file.path)] = file;
    PathStateMap states;
    ASSERT_TRUE(CollectParentDirs(entries.begin(), entries, states));
    // The keys are lower case and start at state 0; only the two parents appear, not the file.
    EXPECT_EQ(states, (PathStateMap{{L"data", 0}, {L"data\\map", 0}}));
    ASSERT_EQ(entries.count(L"data\\map"), 1u);
    EXPECT_EQ(entries.at(L"data\\map").path, L"Data\\Map");
    // A folder entry added for a parent takes over the digest of the file it came from.
    EXPECT_EQ(entries.at(L"data\\map").md5, "ABC");

    VerFileMap shortOne{{L"a", VerFileEntry{L"a", 0, "0", "0", 0, 0}}};
    EXPECT_FALSE(CollectParentDirs(shortOne.begin(), shortOne, states));

    EXPECT_TRUE(LookupPathStateCaseless(states, L"Data\\Map\\x.bin"));
    EXPECT_TRUE(SetPathStateCaseless(states, L"DATA", 2));
    // State 2 on "data" hides the folder and everything below it.
    EXPECT_FALSE(LookupPathStateCaseless(states, L"Data\\Map\\x.bin"));
    EXPECT_FALSE(LookupPathStateCaseless(states, L"data"));
    // "database" merely begins with the same letters; a match must end at a separator.
    EXPECT_TRUE(LookupPathStateCaseless(states, L"database\\x.bin"));
    // An unknown path is refused, not added.
    EXPECT_FALSE(SetPathStateCaseless(states, L"Other", 2));
    EXPECT_EQ(states.size(), 2u);
}

} // namespace
