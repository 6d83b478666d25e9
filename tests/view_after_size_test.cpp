// Where the view stands after a size change, as plain data: the control's
// lines, first visible line, rows and caret line once it has wrapped anew.
#include <gtest/gtest.h>

#include "../window/view_after_size.h"

namespace {

struct ViewCase {
    const char* name;
    bool caretWasInView;
    EditView after;
    int first;
};

TEST(ViewAfterSize, MovesOnlyAsFarAsItTakesToShowTextAndTheCaret)
{
    const ViewCase cases[] = {
        // Measured under Wine: 121 lines at 600 wide, then maximised to 45
        // rows, where the control kept line 76 of 61.
        { "past the end, the caret at the end", true, { 61, 76, 45, 60 }, 16 },
        { "past the end, the caret scrolled away", false, { 61, 76, 45, 3 }, 16 },
        { "past the end, fewer lines than rows", true, { 20, 12, 45, 19 }, 0 },
        { "the caret below the view", true, { 121, 45, 16, 120 }, 105 },
        { "the caret above the view", true, { 181, 105, 12, 40 }, 40 },
        { "the caret was out of view and stays out", false, { 121, 45, 16, 120 }, 45 },
        { "the caret in view: nothing moves", true, { 121, 100, 16, 110 }, 100 },
        { "the caret on the bottom row", true, { 121, 105, 16, 120 }, 105 },
        { "the caret on the row below the last", true, { 121, 104, 16, 120 }, 105 },
        { "the last line on the bottom row", false, { 121, 105, 16, 0 }, 105 },
        { "at the start", true, { 61, 0, 45, 0 }, 0 },
        { "an empty text", true, { 1, 0, 16, 0 }, 0 },
        { "minimised: no rows, left alone", true, { 61, 105, 0, 60 }, 105 },
    };
    for (const ViewCase& c : cases)
        EXPECT_EQ(FirstLineAfterSize(c.caretWasInView, c.after), c.first) << c.name;
}

TEST(ViewAfterSize, TheCaretIsInViewOnlyOnARow)
{
    EXPECT_TRUE(CaretInView({ 121, 105, 16, 105 }));
    EXPECT_TRUE(CaretInView({ 121, 105, 16, 120 }));
    EXPECT_FALSE(CaretInView({ 121, 105, 16, 104 }));
    EXPECT_FALSE(CaretInView({ 122, 105, 16, 121 }));
    EXPECT_FALSE(CaretInView({ 61, 0, 0, 0 })) << "no rows";
}

} // namespace
