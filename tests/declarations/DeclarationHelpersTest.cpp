/*
 * Runs the low-level readers of declaration text against tables of cases: removing a keyword,
 * finding a delimiter, cutting off a token, a name with bounds, a parameter or an attribute list.
 * Apart from the delimiter search, these take the text as a string_view by reference and move it
 * past what they have read, so their tables hold the expected rest beside the result. Outputs are
 * compared after a failed read too, which makes partly filled values part of the contract. The
 * closing tests cover scope flags and dimension brackets, the latter with a scripted prompt that
 * answers assertions.
 */
#include "declarations/KeltoHelperDeclarations.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/RuntimeException.h"
#include "support/AssertionPromptScope.h"

using namespace KeltoHelper;

namespace {

// Bounds too large for 32 bits are clamped, not wrapped: twenty nines read as kMax, and with a
// minus sign as kMin.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(DeclarationHelpersTest, RemovedLeft) {
    // The prefix is compared without regard to case, also beyond ASCII (Ü matches ü). It carries
    // its own blank, which keeps "Subroutine" from matching "Sub ". A match trims the remainder at
    // both ends; a mismatch must leave the text as it was.
    struct Case {
        std::string text, prefix;
        bool removed;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"SUB Open()", "Sub ", true, "Open()"},
        {"Ask", "as ", false, "Ask"},
        {"as", "as ", false, "as"},  // shorter than the keyword
        {"Sub  \t Open() ", "sub ", true, "Open()"},
        {"  Open  ", "", true, "Open"},  // an empty prefix only trims
        {"ÜBER alles", "über ", true, "alles"},
        {"Subroutine", "Sub ", false, "Subroutine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.prefix);
        // The helper narrows this view, not the string of the case, which has to outlive the view.
        std::string_view text = c.text;
        EXPECT_EQ(RemovedLeft(text, c.prefix), c.removed);
        EXPECT_EQ(text, c.rest);
    }
}

// The result is the 1-based position of whichever needle comes first in the text, not of the first
// needle passed: in "a,b)c" the comma at 2 beats the bracket at 4, although the bracket is the
// first argument. Len + 1 for "not found" lets a caller take everything before the position
// without a special case.
TEST(DeclarationHelpersTest, InStr2AndInStr3) {
    struct Case {
        std::string text, a, b, c;  // c empty: InStr2
        int32_t position;
    };
    const std::vector<Case> cases = {
        {"a,b)c", ")", ",", "", 2},
        {"a)b,c", ",", ")", "", 2},
        {"abc", ",", ")", "", 4},         // neither: Len + 1
        {"äö,x", ",", ")", "", 3},        // characters, not bytes
        {"äö", ",", ")", "", 3},
        {"xAS y", "as", "q", "", 2},      // case ignored
        {"x,y", "", ",", "", 2},          // an empty needle never occurs
        {"a b,c)", " ", ",", ")", 2},
        {"ab,c)", " ", ")", ",", 3},
        {"abc)", " ", ",", ")", 4},
        {"abc", " ", ",", ")", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An empty third needle selects InStr2, so a row meant for InStr3 has to fill all three.
        if (c.c.empty()) {
            EXPECT_EQ(InStr2(c.text, c.a, c.b), c.position);
        } else {
            EXPECT_EQ(InStr3(c.text, c.a, c.b, c.c), c.position);
        }
    }
}

TEST(DeclarationHelpersTest, ExtractLeftToken) {
    // A text that starts with a quote yields the whole literal, quotes included. Otherwise the
    // token ends at a delimiter, which stays in the rest, or at a blank, which is dropped; blanks
    // count when stopAtBlank is set or no delimiter is given. If nothing ends the token, two
    // delimiters or stopAtBlank take the whole text, while a lone delimiter without stopAtBlank
    // gives no token and leaves the text alone.
    struct Case {
        std::string text, delimiter, delimiter2;
        bool stopAtBlank;
        std::string token, rest;
    };
    const std::vector<Case> cases = {
        {R"("say ""hi"" now"  rest)", "", "", false, R"("say ""hi"" now")", "rest"},
        {R"("" x)", ",", ")", true, R"("")", "x"},
        {R"("""" x)", "", "", false, R"("""")", "x"},
        {R"("never closed)", ")", "", true, "", R"("never closed)"},
        {R"("ab"")", "", "", false, "", R"("ab"")"},  // the doubled quote does not close it
        {"Open(x As Integer)", "(", "", true, "Open", "(x As Integer)"},
        {"Open", "(", "", true, "Open", ""},
        {"Open Sesame", "(", "", true, "Open", "Sesame"},
        {"Carbon", "", "", false, "", "Carbon"},  // no delimiter and no blank: no token
        {"Carbon ()", "", "", false, "Carbon", "()"},
        {"a b,c", ",", "", false, "a b", ",c"},
        {"ab", ",", "", false, "", "ab"},  // delimiter alone, not found: no token
        {"Integer, y As Double", ",", ")", true, "Integer", ", y As Double"},
        {"Integer)", ",", ")", true, "Integer", ")"},
        {"5 ) rest", ")", ",", false, "5", ") rest"},
        {"x y", ")", ",", false, "x y", ""},
        {"Hidden) Sub", ")", "", true, "Hidden", ") Sub"},
        {"", "(", "", true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / '" + c.delimiter + "' '" + c.delimiter2 + "'");
        std::string_view text = c.text;
        EXPECT_EQ(ExtractLeftToken(text, c.delimiter, c.delimiter2, c.stopAtBlank), c.token);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(DeclarationHelpersTest, ExtractNameWithBounds) {
    // An empty place between the brackets gives -1, so "v(5, )" reads as {5, -1} and "m()" as
    // {-1}, while a name without brackets has no bounds at all. A missing closing bracket fails,
    // but the name and the bounds read so far are kept and the text is used up.
    struct Case {
        std::string text, name;
        std::vector<int32_t> bounds;
        bool ok;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"v(5, ) As T", "v", {5, -1}, true, "As T"},
        {"v(5 As T", "v", {5}, false, ""},
        {"count As Integer", "count", {}, true, "As Integer"},
        {"grid(2,3)", "grid", {2, 3}, true, ""},
        {"m()", "m", {-1}, true, ""},
        {"m( , 4 )", "m", {-1, 4}, true, ""},
        {"z(x)", "z", {0}, true, ""},  // no leading number
        {"huge(99999999999999999999)", "huge", {kMax}, true, ""},
        {"low(-99999999999999999999)", "low", {kMin}, true, ""},
        {"neg(-3)", "neg", {-3}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view text = c.text;
        std::string name;
        std::vector<int32_t> bounds = {42};  // replaced, not appended to
        EXPECT_EQ(extractNameWithBounds(text, name, bounds), c.ok);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(bounds, c.bounds);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(DeclarationHelpersTest, ExtractParmOrVarDecl) {
    // Leading modifiers are skipped in any case and number. The rest begins at the comma or
    // closing bracket after the declaration, which is where reading the next parameter goes on. A
    // comma inside a quoted default does not end it. Without an As type the result is false, yet
    // "x = 5" still delivers the default "5".
    struct Case {
        std::string text, name;
        std::vector<int32_t> bounds;
        std::string type, defaultValue;
        bool ok;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"ByRef ParamArray values() As Integer, y As Double", "values", {-1}, "Integer", "", true, ", y As Double"},
        {"x = 5", "x", {}, "", "5", false, ""},
        {R"(Optional s As String = "a,b"))", "s", {}, "String", R"("a,b")", true, ")"},
        {"n As Integer = 3, m As Integer", "n", {}, "Integer", "3", true, ", m As Integer"},
        {"byval BYREF optional x As Integer)", "x", {}, "Integer", "", true, ")"},
        {"assigns v As Variant", "v", {}, "Variant", "", true, ""},
        {"x)", "x)", {}, "", "", false, ""},  // a name ends only at a blank or "("
        {"v(5 As T", "v", {5}, "", "", false, ""},
        {"grid(2, 3) As Double", "grid", {2, 3}, "Double", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view text = c.text;
        std::string name, type, defaultValue;
        std::vector<int32_t> bounds;
        EXPECT_EQ(ExtractParmOrVarDecl(text, name, bounds, type, defaultValue), c.ok);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(bounds, c.bounds);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(defaultValue, c.defaultValue);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(DeclarationHelpersTest, ExtractAttributes) {
    // Tokens are collected and joined with commas until the closing bracket, which stays in the
    // rest. Reaching that bracket is what makes the result true: "Hidden" alone is collected but
    // reported as a failure.
    struct Case {
        std::string text, attributes;
        bool ok;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"Hidden ) Sub Run()", "Hidden", true, ") Sub Run()"},
        {") Sub Run()", "", true, ") Sub Run()"},
        {"Hidden", "Hidden", false, ""},
        {"Hidden, Flag )", "Hidden,,Flag", true, ")"},  // split at blanks, the written comma kept
        {"A B)", "A,B", true, ")"},
        {R"(Desc "no end)", "Desc", false, R"("no end)"},  // a quote never closed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view text = c.text;
        std::string attributes;
        EXPECT_EQ(ExtractAttributes(text, attributes), c.ok);
        EXPECT_EQ(attributes, c.attributes);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(DeclarationHelpersTest, FlagsToScope) {
    // The private bits, 2 and 0x20, win over the protected bit 1: 33 is 32 + 1 and 3 is 2 + 1, and
    // both are private. With none of these bits, as in 0 or 4, the scope is public. The value -1
    // has every bit set but means no scope, so it must be told apart from the bit tests.
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {33, kScopePrivate}, {1, kScopeProtected}, {4, kScopePublic}, {-1, kScopeNone},
        {0, kScopePublic},   {2, kScopePrivate},   {0x20, kScopePrivate}, {3, kScopePrivate},
    };
    for (const auto& [flags, scope] : cases) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(FlagsToScope(flags), scope);
    }
}

// The prompt is a reference into the scope object, so assertions has to be declared, and thereby
// constructed, before it.
class TypeWithDimensionTest : public ::testing::Test {
protected:
    AssertionPromptScope assertions;
    std::shared_ptr<ScriptedPrompt>& prompt = assertions.prompt;
};

TEST_F(TypeWithDimensionTest, WritesOneBracketPairWithACommaBetweenDimensions) {
    EXPECT_EQ(TypeWithDimension("String", 0), "String");
    EXPECT_EQ(TypeWithDimension("String", 1), "String()");
    EXPECT_EQ(TypeWithDimension("String", 3), "String(,,)");
    // No request means that counts from 0 upwards pass without an assertion.
    EXPECT_TRUE(prompt->Requests().empty());
}

TEST_F(TypeWithDimensionTest, NegativeCountAssertsAndAfterIgnoreGivesTheTypeUnchanged) {
    // The answer is queued before the call that asks for it. Cancel lets the call carry on, and
    // Action, used further down, makes it raise.
    prompt->Answer(PromptAnswer::Cancel);
    EXPECT_EQ(TypeWithDimension("String", -1), "String");
    // ASSERT stops the test here, because the next line reads element 0.
    ASSERT_EQ(prompt->Requests().size(), 1u);
    EXPECT_EQ(prompt->Requests()[0].message, "Assertion failed: dimension is 0-based");

    prompt->Answer(PromptAnswer::Action);
    try {
        TypeWithDimension("String", -2);
        ADD_FAILURE() << "Fail did not raise";
    } catch (const RuntimeException& error) {
        // The exception carries the bare text, without the "Assertion failed: " that the prompt
        // puts in front.
        EXPECT_EQ(error.Message(), "dimension is 0-based");
    }
}

}  // namespace
