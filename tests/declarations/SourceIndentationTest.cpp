/*
 * Tests the indentation of source code: the level of each line, the rewriting of lines to those
 * levels, and the search for the last word before a comment. That word matters because an if line
 * opens a block when it ends in then, and a comment behind it must not hide this. The functions
 * also report whether blocks and their ends match, and they still deliver levels and lines when
 * they do not.
 */
#include "declarations/SourceIndentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A line stands one level deeper per open block, while else, elseif, case and catch stand level
// with their opener. A continuation line stands two deeper than its statement would. In the
// continued Sub the block is already open on the second line, giving 1 + 2 = 3, whereas a
// continued if opens its block at then, giving 0 + 2.
TEST(SourceIndentationTest, LevelsFollowTheBlockStructure) {
    struct Case {
        std::string what;
        Lines lines;
        std::vector<int32_t> levels;
        // False for an end without a block, which drives the level to -1, and for a block still
        // open after the last line.
        bool balanced;
    };
    const std::vector<Case> cases = {
        {"method with if and else",
         {"sub Run()", "if a then", "x = 1", "else", "x = 2", "end if", "end sub"},
         {0, 1, 2, 1, 2, 1, 0},
         true},
        {"one-line if", {"if a then x = 1", "y = 2"}, {0, 0}, true},
        {"select case", {"select case x", "case 1", "y = 1", "case else", "y = 2", "end select"}, {0, 0, 1, 0, 1, 0},
         true},
        {"continued statement", {"a = b + _", "c + _", "d", "e = 1"}, {0, 2, 2, 0}, true},
        {"continued if", {"if a and _", "b then", "c = 1", "end if"}, {0, 2, 1, 0}, true},
        {"continued condition over three lines", {"if a _", "and b _", "and c then", "x = 1", "end if"},
         {0, 2, 2, 1, 0}, true},
        {"apostrophe inside a literal", {R"(if s = "it's" then)", "x = 1", "end if"}, {0, 1, 0}, true},
        {"comment after then", {"if a then ' check", "x = 1", "end if"}, {0, 1, 0}, true},
        {"slash comment after then", {"if a then // check", "x = 1", "end if"}, {0, 1, 0}, true},
        {"unmatched end", {"end"}, {-1}, false},
        {"keywords in any case", {"#If TargetMac", "SUB x()", "x = 1", "End Sub", "#ENDIF"}, {0, 1, 2, 1, 0}, true},
        {"empty and symbol lines", {"sub a()", "", "1 = 2", "+ x", "end sub"}, {0, 1, 1, 1, 0}, true},
        {"elseif", {"if a then", "x", "elseif b then", "y", "end if"}, {0, 1, 0, 1, 0}, true},
        {"try and catch", {"try", "x", "catch e", "y", "end try"}, {0, 1, 0, 1, 0}, true},
        {"rem line", {"rem if a then", "x"}, {0, 0}, true},
        {"comment line continuing", {"a = _", "' note then", "b"}, {0, 2, 0}, true},
        {"unclosed block", {"for i = 1 to 3", "x"}, {0, 1}, false},
        // A declaration continued over two lines keeps its block: the body is indented and the
        // closing line stands where the declaration does.
        {"continued opener", {"Sub Foo(a As Integer, _", "b As Integer)", "x = 1", "End Sub"}, {0, 3, 1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ten stale entries, more than any case has lines, prove that the list is replaced and cut
        // to the number of lines.
        std::vector<int32_t> levels = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_EQ(RBSourceReformatting::GetIndentations(c.lines, levels), c.balanced);
        EXPECT_EQ(levels, c.levels);
    }
}

TEST(SourceIndentationTest, IndentSourcePutsPrefixAndTabsBeforeEachLine) {
    Lines lines = {"  sub Run()", "\tx = 1", "end sub", "end"};
    // With trimming on, old leading blanks and tabs go before the prefix and the new tabs are
    // added. The surplus end makes the result false, but the lines are rewritten all the same.
    EXPECT_FALSE(RBSourceReformatting::IndentSource(lines, true, "\t\t"));
    EXPECT_EQ(lines, (Lines{"\t\tsub Run()", "\t\t\tx = 1", "\t\tend sub", "\t\tend"}));  // level -1: no tabs

    // Without trimming the new tab goes in front of the line's own blanks, which remain.
    Lines untrimmed = {"sub Run()", "  x = 1", "end sub"};
    EXPECT_TRUE(RBSourceReformatting::IndentSource(untrimmed, false, ""));
    EXPECT_EQ(untrimmed, (Lines{"sub Run()", "\t  x = 1", "end sub"}));
}

TEST(SourceIndentationTest, LastIdentifierBeforeComments) {
    // Comment marks inside a closed literal do not start a comment. A dot belongs to the
    // identifier, and so does an underscore joined to it; after a blank the underscore is a word
    // of its own. A text ending in any other character, such as a bracket, gives an empty result.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"if a then ' note", "then"},
        {"if a then// note", "then"},
        {R"(if s = "//" then)", "then"},
        {R"(x = "a ' b" ' c)", ""},  // the literal collapses to a quote, which ends the text
        {"a = b.c  ", "b.c"},
        {"x = y _", "_"},
        {"x = y_", "y_"},
        {"foo()", ""},
        {"", ""},
        {R"(s = "never closed ' x)", "closed"},  // no closing quote: no literal to collapse
    };
    for (const auto& [line, identifier] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(RBSourceReformatting::LastIdentifierBeforeComments(line), identifier);
    }
}

}  // namespace
