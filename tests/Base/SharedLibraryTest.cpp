// Opening a library for a table of its functions, against the C library's maths library, which
// every machine has, and names that no machine has.
#include "Base/SharedLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vesk;

namespace {

constexpr const char *absentLibrary = "libvesk-absent-library.so.9";

struct Maths : LibraryTable {
    using LibraryTable::LibraryTable;
    Function<double(double)> cosine{this, "cos"};
    Function<double(double)> floor{this, "floor"};
};

// The same library with one function that it lacks between two that it has.
struct MathsAndMore : LibraryTable {
    using LibraryTable::LibraryTable;
    Function<double(double)> cosine{this, "cos"};
    Function<void()> absent{this, "vesk_no_such_function"};
    Function<double(double)> floor{this, "floor"};
};

std::vector<std::string> names(const std::vector<const char *> &missing) { return {missing.begin(), missing.end()}; }

}  // namespace

TEST(SharedLibraryTest, APresentLibraryGivesEveryFunctionAndTheyAreTheRealOnes)
{
    const Maths maths({"libm.so.6"});
    ASSERT_TRUE(maths.opened());
    EXPECT_TRUE(maths.missing().empty());
    ASSERT_TRUE(maths.complete());
    EXPECT_DOUBLE_EQ(maths.cosine(0.0), 1.0);
    EXPECT_DOUBLE_EQ(maths.floor(2.75), 2.0);
    EXPECT_DOUBLE_EQ(maths.floor(-0.5), -1.0);
    // What a caller that wants a plain function pointer gets.
    double (*const floor)(double) = maths.floor;
    EXPECT_DOUBLE_EQ(floor(7.5), 7.0);
}

TEST(SharedLibraryTest, TheFirstNameThatOpensServesAndLaterOnesAreNotNeeded)
{
    const Maths fallback({absentLibrary, "libm.so.6"});
    ASSERT_TRUE(fallback.complete());
    EXPECT_DOUBLE_EQ(fallback.cosine(0.0), 1.0);

    // A name after the one that opens is never tried: an absent one there changes nothing.
    const Maths first({"libm.so.6", absentLibrary});
    EXPECT_TRUE(first.complete());
}

TEST(SharedLibraryTest, AMissingLibraryLeavesTheFacilityOffAndNamesEveryFunction)
{
    const Maths missing({absentLibrary, "libvesk-also-absent.so"});
    EXPECT_FALSE(missing.opened());
    EXPECT_FALSE(missing.complete());
    EXPECT_EQ(names(missing.missing()), (std::vector<std::string>{"cos", "floor"}));

    const SharedLibrary library(absentLibrary);
    EXPECT_FALSE(library);
    EXPECT_EQ(library.symbol("cos"), nullptr);
}

TEST(SharedLibraryTest, OneMissingFunctionLeavesTheFacilityOffAndIsTheOneNamed)
{
    const MathsAndMore maths({"libm.so.6"});
    EXPECT_TRUE(maths.opened());
    EXPECT_FALSE(maths.complete()) << "half a library is no library";
    EXPECT_EQ(names(maths.missing()), (std::vector<std::string>{"vesk_no_such_function"}));
}

TEST(SharedLibraryTest, ASymbolIsFoundByNameWhateverItIs)
{
    const SharedLibrary libc("libc.so.6");
    ASSERT_TRUE(libc);
    // A function and a data object alike.
    EXPECT_NE(libc.symbol("strlen"), nullptr);
    EXPECT_NE(libc.symbol("environ"), nullptr);
    EXPECT_EQ(libc.symbol("vesk_no_such_symbol"), nullptr);
    std::size_t (*length)(const char *) = nullptr;
    ASSERT_TRUE(libc.resolve(length, "strlen"));
    EXPECT_EQ(length("island"), 6u);
}

TEST(SharedLibraryTest, TheProcessWideTableIsOpenedOnceForItsType)
{
    const Maths *first = loadedLibrary<Maths>({"libm.so.6"});
    ASSERT_NE(first, nullptr);
    // Later calls get the same table, whatever names they give: the library was chosen once.
    EXPECT_EQ(loadedLibrary<Maths>({absentLibrary}), first);
    // A table that cannot be complete stays null for good.
    EXPECT_EQ(loadedLibrary<MathsAndMore>({"libm.so.6"}), nullptr);
    EXPECT_EQ(loadedLibrary<MathsAndMore>({"libm.so.6"}), nullptr);
}
