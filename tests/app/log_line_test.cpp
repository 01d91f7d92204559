// The activity log's bounds: clipping one long text, and dropping the oldest lines.
#include "app/log_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tulmo::ClipLogLine;
using tulmo::kMaxLogLineBytes;
using tulmo::LogBudget;

namespace {

std::string repeat(const std::string &unit, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

const std::string kEllipsis = " \xE2\x80\xA6 [";

} // namespace

TEST(ClipLogLine, ShortTextIsKeptWhole)
{
    for (const std::string &text :
         {std::string(), std::string("RespText: []"), std::string(kMaxLogLineBytes, 'a')})
        EXPECT_EQ(ClipLogLine(text), text);
}

TEST(ClipLogLine, LongTextKeepsItsHeadAndSaysHowMuchWasLeftOut)
{
    struct Case {
        const char *name;
        std::string text;
        std::string kept;
        size_t leftOut;
    };
    const std::string sin = "\xD8\xB3";             // 2 bytes
    const std::string printer = "\xF0\x9F\x96\xA8"; // 4 bytes
    const Case cases[] = {
        {"OneByteOver", std::string(kMaxLogLineBytes + 1, 'a'), std::string(kMaxLogLineBytes, 'a'), 1},
        {"OneMegabyte", "RespText: " + std::string(1024 * 1024, 'x'),
         "RespText: " + std::string(kMaxLogLineBytes - 10, 'x'), 1024 * 1024 + 10 - kMaxLogLineBytes},
        // 4000 is even: two-byte letters end exactly at the cut.
        {"TwoByteLettersAtTheCut", repeat(sin, 2100), repeat(sin, 2000), 100},
        // One ASCII byte first shifts every letter: the cut falls inside one and moves before it.
        {"CutInsideALetterMovesBack", "a" + repeat(sin, 2100), "a" + repeat(sin, 1999), 101},
        {"FourByteCharacterAtTheCut", std::string(3998, 'a') + printer + "bc", std::string(3998, 'a'), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clipped = ClipLogLine(c.text);
        EXPECT_EQ(clipped, c.kept + kEllipsis + std::to_string(c.leftOut) + " characters left out]");
        EXPECT_LE(clipped.size(), kMaxLogLineBytes + 40);
    }
}

TEST(LogBudget, DropsTheOldestLinesPastEitherBound)
{
    struct Step {
        size_t chars;
        size_t drop;
    };
    // At most 3 lines and 10 characters.
    const std::vector<Step> steps = {
        {4, 0},  {4, 0}, // 8 characters in 2 lines
        {2, 0},          // 10 characters: at the bound, nothing goes
        {1, 1},          // 11 characters (and 4 lines): the first 4 goes
        {1, 1},          // 4 lines: the second 4 goes
        {9, 2},          // 2+1+1+9 = 13: the 2 and a 1 go, leaving 1+9
        {25, 2},         // longer than the bound alone: all the rest goes, the new line stays
        {1, 1},
    };
    LogBudget budget(3, 10);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(budget.addLine(steps[i].chars), steps[i].drop);
        EXPECT_LE(budget.lines(), 3u);
    }
    EXPECT_EQ(budget.lines(), 1u);
    EXPECT_EQ(budget.chars(), 1u);
}

// Trimmed in blocks: nothing goes until a bound is passed, then enough goes to free the slack,
// and the next trim is that many lines away.
TEST(LogBudget, TrimsInBlocksDownToTheSlack)
{
    LogBudget byLines(10, 1000, 0.5);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(byLines.addLine(1), 0u) << i;
    EXPECT_EQ(byLines.addLine(1), 6u); // 11 lines down to 5
    EXPECT_EQ(byLines.lines(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(byLines.addLine(1), 0u) << i;
    EXPECT_EQ(byLines.addLine(1), 6u);

    LogBudget byChars(100, 100, 0.5);
    EXPECT_EQ(byChars.addLine(30), 0u);
    EXPECT_EQ(byChars.addLine(30), 0u);
    EXPECT_EQ(byChars.addLine(30), 0u);
    EXPECT_EQ(byChars.addLine(30), 3u); // 120 characters down to the newest 30
    EXPECT_EQ(byChars.chars(), 30u);
    // A line longer than the bound alone still stays.
    EXPECT_EQ(byChars.addLine(500), 1u);
    EXPECT_EQ(byChars.lines(), 1u);
}
