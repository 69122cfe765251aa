/*
 * Checks what a MethodDeclaration reads from its input and what text it gives back. Most of the
 * weight lies on one table of source lines: each is parsed, then its parts and its simple, full
 * and signature forms are compared. Further tests build declarations from a bare name, by copying
 * or from separate parts, and call the static formatters directly. Scope travels as flag bits in
 * the object and as a scope constant at its interface, so both directions are covered. An illegal
 * scope constant asserts, which the last fixture answers through a scripted prompt.
 */
#include "declarations/MethodDeclaration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/RuntimeException.h"
#include "support/AssertionPromptScope.h"

using KeltoHelper::MethodDeclType;

namespace KeltoHelper {
// GoogleTest finds this function by argument-dependent lookup, so it has to stand in the namespace
// of the enum. A failed comparison then shows the type's number with its name in front.
void PrintTo(MethodDeclType type, std::ostream* out) { *out << "MethodDeclType " << static_cast<int32_t>(type); }
}  // namespace KeltoHelper

namespace {

// One source line and what must come out of it. The defaults let a row leave out the parts its
// line does not have, and the test still checks those parts for being empty, 0 or false. Rows use
// designated initializers, which must follow the order of the members here; moving a member means
// reordering the rows.
struct LineCase {
    std::string line;
    MethodDeclType type;
    std::string name = "", parms = "", result = "";
    // Flag bits, not a scope constant: 33 for Private, 1 for Protected, and 0 when the line says
    // Public, Global or nothing.
    int32_t flags = 0;
    bool shared = false;
    // simple is the name with parameters and result, full adds scope, Shared, Sub or Function,
    // Implements and Handles, and signature reduces the parameters to their types.
    std::string simple, full, signature;
    // The parts that only some lines have.
    std::string value = "", implementsName = "", handlesName = "", libName = "", aliasName = "", attributes = "";
    // Set even when the line turns out invalid, as in "Soft Sub Run()", because the word is read
    // before the failure.
    bool soft = false;
};

// The table is a local static, built on the first call, so the returned reference stays valid for
// the callers.
const std::vector<LineCase>& lineCases() {
    // The full form is normalized: keywords get a capital, "as" before the result is lower case,
    // and a public scope is not written, so "Global Sub Open()" becomes "Sub Open()". Whether it
    // says Sub or Function depends on the result, which is why properties and "count As Integer =
    // 5" come back as Function. In the signature "b() As Double" becomes "Double()"; names,
    // defaults and ParamArray vanish, but extends stays. After a failure the parts already read
    // remain: "Sub Run(x As Integer" has no parms, yet its signature is "Run(Integer)".
    static const std::vector<LineCase> cases = {
        {.line = "Sub Run()", .type = MethodDeclType::WithParameters, .name = "Run", .simple = "Run()",
         .full = "Sub Run()", .signature = "Run()"},
        {.line = "private function Max(a As Integer, b() As Double) As Integer",
         .type = MethodDeclType::WithParameters, .name = "Max", .parms = "a As Integer, b() As Double",
         .result = "Integer", .flags = 33, .simple = "Max(a As Integer, b() As Double) as Integer",
         .full = "Private Function Max(a As Integer, b() As Double) as Integer",
         .signature = "Max(Integer,Double()) as Integer"},
        {.line = "Protected Shared Sub Log(ParamArray values As String) Implements Logger.Log",
         .type = MethodDeclType::WithParameters, .name = "Log", .parms = "ParamArray values As String", .flags = 1,
         .shared = true, .simple = "Log(ParamArray values As String)",
         .full = "Protected Shared Sub Log(ParamArray values As String) Implements Logger.Log",
         .signature = "Log(String)", .implementsName = "Logger.Log"},
        {.line = "Public Sub Open()", .type = MethodDeclType::WithParameters, .name = "Open", .simple = "Open()",
         .full = "Sub Open()", .signature = "Open()"},
        {.line = "Global Sub Open()", .type = MethodDeclType::WithParameters, .name = "Open", .simple = "Open()",
         .full = "Sub Open()", .signature = "Open()"},
        {.line = "  sub   Run ( )  ", .type = MethodDeclType::WithParameters, .name = "Run", .simple = "Run()",
         .full = "Sub Run()", .signature = "Run()"},
        {.line = "Sub Run", .type = MethodDeclType::WithoutParameters, .name = "Run", .simple = "Run()",
         .full = "Sub Run()", .signature = "Run()"},
        {.line = "count As Integer = 5", .type = MethodDeclType::WithoutParameters, .name = "count",
         .result = "Integer", .simple = "count() as Integer", .full = "Function count() as Integer",
         .signature = "count() as Integer", .value = "5"},
        {.line = "Function Grid() As String(,)", .type = MethodDeclType::WithParameters, .name = "Grid",
         .result = "String(,)", .simple = "Grid() as String(,)", .full = "Function Grid() as String(,)",
         .signature = "Grid() as String(,)"},
        {.line = "Sub Sort(extends items() As Integer)", .type = MethodDeclType::WithParameters, .name = "Sort",
         .parms = "extends items() As Integer", .simple = "Sort(extends items() As Integer)",
         .full = "Sub Sort(extends items() As Integer)", .signature = "Sort(extends Integer())"},
        {.line = R"(Sub Put(a As Integer = 5, b As String = "x, y"))", .type = MethodDeclType::WithParameters,
         .name = "Put", .parms = R"(a As Integer = 5, b As String = "x, y")",
         .simple = R"(Put(a As Integer = 5, b As String = "x, y"))",
         .full = R"(Sub Put(a As Integer = 5, b As String = "x, y"))", .signature = "Put(Integer,String)"},
        {.line = "Sub Run() Handles Open", .type = MethodDeclType::WithParameters, .name = "Run", .simple = "Run()",
         .full = "Sub Run() Handles Open", .signature = "Run()", .handlesName = "Open"},
        {.line = "Attributes( Hidden ) Sub Run()", .type = MethodDeclType::WithParameters, .name = "Run",
         .simple = "Run()", .full = "Sub Run()", .signature = "Run()", .attributes = "Hidden"},
        {.line = "Soft Declare Sub Beep Lib Carbon ()", .type = MethodDeclType::WithParameters, .name = "Beep",
         .simple = "Beep()", .full = "Sub Beep()", .signature = "Beep()", .libName = "Carbon", .soft = true},
        {.line = R"(Declare Function Ticks Lib "Carbon" Alias "TickCount" () As Integer)",
         .type = MethodDeclType::WithParameters, .name = "Ticks", .result = "Integer",
         .simple = "Ticks() as Integer", .full = "Function Ticks() as Integer", .signature = "Ticks() as Integer",
         .libName = R"("Carbon")", .aliasName = R"("TickCount")"},
        {.line = "Delegate Function Compare(a As Integer, b As Integer) As Integer",
         .type = MethodDeclType::WithParameters, .name = "Compare", .parms = "a As Integer, b As Integer",
         .result = "Integer", .simple = "Compare(a As Integer, b As Integer) as Integer",
         .full = "Function Compare(a As Integer, b As Integer) as Integer",
         .signature = "Compare(Integer,Integer) as Integer"},
        {.line = "Property Width As Integer", .type = MethodDeclType::Property, .name = "Width",
         .result = "Integer", .simple = "Width() as Integer", .full = "Function Width() as Integer",
         .signature = "Width() as Integer"},
        {.line = "Private Shared Property Count As Integer = 0", .type = MethodDeclType::Property, .name = "Count",
         .result = "Integer", .flags = 33, .shared = true, .simple = "Count() as Integer",
         .full = "Private Shared Function Count() as Integer", .signature = "Count() as Integer", .value = "0"},

        // Lines that cannot be read: the full form is the line as read.
        {.line = "Function Grid() As String(", .type = MethodDeclType::Invalid, .name = "Grid",
         .result = "String(", .simple = "Grid() as String(", .full = "Function Grid() As String(",
         .signature = "Grid() as String("},
        {.line = "Sub Run(x)", .type = MethodDeclType::Invalid, .name = "Run", .simple = "Run()",
         .full = "Sub Run(x)", .signature = "Run()"},
        {.line = "Sub Run(x As Integer", .type = MethodDeclType::Invalid, .name = "Run", .simple = "Run()",
         .full = "Sub Run(x As Integer", .signature = "Run(Integer)"},
        {.line = "Soft Sub Run()", .type = MethodDeclType::Invalid, .simple = "()", .full = "Soft Sub Run()",
         .signature = "()", .soft = true},
        {.line = "Sub Run() extra", .type = MethodDeclType::Invalid, .name = "Run", .simple = "Run()",
         .full = "Sub Run() extra", .signature = "Run()"},
        {.line = "Function F() As Integer = 3", .type = MethodDeclType::Invalid, .name = "F", .result = "Integer",
         .simple = "F() as Integer", .full = "Function F() As Integer = 3", .signature = "F() as Integer"},
        {.line = "Attributes( Hidden", .type = MethodDeclType::Invalid, .simple = "()", .full = "Attributes( Hidden",
         .signature = "()", .attributes = "Hidden"},
    };
    return cases;
}

TEST(MethodDeclarationTest, ReadsDeclarationLines) {
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE(c.line);
        // The fixed flag is passed as false, so that IsFixed below can come out true only through
        // what the line contains.
        const MethodDeclaration declaration(c.line, false);
        EXPECT_EQ(declaration.type, c.type);
        EXPECT_EQ(declaration.name, c.name);
        EXPECT_EQ(declaration.parms, c.parms);
        EXPECT_EQ(declaration.result, c.result);
        EXPECT_EQ(declaration.flags, c.flags);
        EXPECT_EQ(declaration.IsShared(), c.shared);
        EXPECT_EQ(declaration.SimpleDeclaration(), c.simple);
        EXPECT_EQ(declaration.FullDeclaration(), c.full);
        EXPECT_EQ(declaration.Signature(), c.signature);
        EXPECT_EQ(declaration.value, c.value);
        EXPECT_EQ(declaration.ImplementsName(), c.implementsName);
        EXPECT_EQ(declaration.mHandlesName, c.handlesName);
        EXPECT_EQ(declaration.libName, c.libName);
        EXPECT_EQ(declaration.aliasName, c.aliasName);
        EXPECT_EQ(declaration.Attributes(), c.attributes);
        EXPECT_EQ(declaration.isSoftDecl, c.soft);
        // Handles, Lib, Alias and Soft each make a declaration hidden, and thereby fixed.
        // Implements, a value and attributes do not count, even though the full form leaves out
        // the last two: "Attributes( Hidden ) Sub Run()" is not fixed.
        const bool hidden = !c.handlesName.empty() || !c.libName.empty() || !c.aliasName.empty() || c.soft;
        EXPECT_EQ(declaration.HasHiddenProperties(), hidden);
        EXPECT_EQ(declaration.IsFixed(), hidden);
    }
}

// The word in the line becomes flag bits first, and the scope is derived from those. The static
// form takes the bits directly, with -1 standing for no scope.
TEST(MethodDeclarationTest, ScopeFollowsTheFlags) {
    EXPECT_EQ(MethodDeclaration("private function Max() As Integer", false).Scope(), KeltoHelper::kScopePrivate);
    EXPECT_EQ(MethodDeclaration("Protected Sub Run()", false).Scope(), KeltoHelper::kScopeProtected);
    EXPECT_EQ(MethodDeclaration("Sub Run()", false).Scope(), KeltoHelper::kScopePublic);
    EXPECT_EQ(MethodDeclaration::Scope(-1), KeltoHelper::kScopeNone);
}

TEST(MethodDeclarationTest, FixedFlagOfTheLineAndOfABareName) {
    // Nothing in this line is hidden, so the flag alone makes it fixed.
    EXPECT_TRUE(MethodDeclaration("Sub Run()", true).IsFixed());
    EXPECT_FALSE(MethodDeclaration("Sub Run()", false).IsFixed());

    // The order of the arguments picks the constructor: with the bool first the text is taken as a
    // name, and the flag decides between NameOnlyFlagged and NameOnly.
    const MethodDeclaration flagged(true, "Foo");
    EXPECT_EQ(flagged.type, MethodDeclType::NameOnlyFlagged);
    EXPECT_EQ(flagged.name, "Foo");
    EXPECT_TRUE(flagged.IsFixed());
    EXPECT_EQ(MethodDeclaration(false, "Foo").type, MethodDeclType::NameOnly);
}

TEST(MethodDeclarationTest, CopyKeepsEveryPart) {
    // The line sets scope, an array parameter and Handles, so a part lost in copying shows up in
    // the full form or the signature.
    const MethodDeclaration original("Protected Sub Run(x() As Integer) Handles Open", true);
    const MethodDeclaration copy(original);
    EXPECT_EQ(copy.FullDeclaration(), original.FullDeclaration());
    EXPECT_EQ(copy.Signature(), "Run(Integer())");
    EXPECT_TRUE(copy.IsFixed());
}

TEST(MethodDeclarationTest, LongParameterListIsReadInOnePass) {
    // A hostile line must not take quadratic time: each parameter costs only its own length.
    constexpr int kParameters = 50000;
    // The expected signature grows together with the line: "p0 As Integer, p1 As Integer" on one
    // side, "Integer,Integer" on the other.
    std::string line = "Sub Many(";
    std::string signature = "Many(";
    for (int i = 0; i < kParameters; ++i) {
        // The first parameter has no comma in front; the line separates with a comma and a blank,
        // the signature with a comma alone.
        line += (i ? ", p" : "p") + std::to_string(i) + " As Integer";
        signature += i ? ",Integer" : "Integer";
    }
    line += ")";
    signature += ")";
    // If each parameter scanned the rest of the list again, 50000 of them would add up to about
    // 1.25 billion parameter scans. The checks compare type and signature, so such a slowdown
    // shows as a long run rather than a failed comparison.
    const MethodDeclaration declaration(line, false);
    EXPECT_EQ(declaration.type, MethodDeclType::WithParameters);
    EXPECT_EQ(declaration.Signature(), signature);
}

TEST(MethodDeclarationTest, SharedForms) {
    // A result made of blanks counts as none, so no "as" is written. The next call shows that
    // name, parameters and result are trimmed as well.
    EXPECT_EQ(MethodDeclaration::SimpleDeclaration("Run", "", "   "), "Run()");
    EXPECT_EQ(MethodDeclaration::SimpleDeclaration(" Run ", " a As Integer ", " Integer "),
              "Run(a As Integer) as Integer");
    // The arguments after the simple form are function or not, flags, shared, implemented name and
    // handled name. Flags of -1 write no scope word, and empty names leave out their clause.
    EXPECT_EQ(MethodDeclaration::FullDeclaration("Run()", false, -1, true, "", ""), "Shared Sub Run()");
    EXPECT_EQ(MethodDeclaration::FullDeclaration("Run() as Integer", true, 1, false, "I.Run", "Open"),
              "Protected Function Run() as Integer Implements I.Run Handles Open");
    // Bit 2 alone is written as Private, just like the 33 that parsing produces, and the scope
    // word comes before Shared.
    EXPECT_EQ(MethodDeclaration::FullDeclaration("Run()", false, 2, true, "", ""), "Private Shared Sub Run()");
}

// GoogleTest makes a new fixture object for each test, so answers and requests are not carried
// from one test to the next.
class MethodDeclarationPartsTest : public ::testing::Test {
protected:
    AssertionPromptScope assertions;
    std::shared_ptr<ScriptedPrompt>& prompt = assertions.prompt;
};

TEST_F(MethodDeclarationPartsTest, BuildsTheFullFormFromTheParts) {
    // This constructor takes a scope constant and turns it into the same flag bits that parsing a
    // line gives: Private becomes 33, Protected 1. Shared is kept apart and does not change them.
    const MethodDeclaration privateShared("Run", "x As Integer", "", "", KeltoHelper::kScopePrivate, true);
    EXPECT_EQ(privateShared.flags, 33);
    EXPECT_EQ(privateShared.type, MethodDeclType::Method);
    EXPECT_EQ(privateShared.Signature(), "Run(Integer)");
    EXPECT_EQ(privateShared.FullDeclaration(), "Private Shared Sub Run(x As Integer)");

    // No parameters to read is no failure.
    const MethodDeclaration protectedFunction("Run", "", "Integer", "I.Run", KeltoHelper::kScopeProtected, false);
    EXPECT_EQ(protectedFunction.flags, 1);
    EXPECT_EQ(protectedFunction.type, MethodDeclType::Method);
    EXPECT_EQ(protectedFunction.FullDeclaration(), "Protected Function Run() as Integer Implements I.Run");
    EXPECT_TRUE(prompt->Requests().empty());
}

TEST_F(MethodDeclarationPartsTest, UnreadableParametersMakeItInvalid) {
    // The parameter lacks its As type. The full form still shows the parameters as they were
    // passed in, unlike an unreadable line, whose parms stay empty.
    const MethodDeclaration missingType("Run", "x", "", "", KeltoHelper::kScopePublic, false);
    EXPECT_EQ(missingType.type, MethodDeclType::Invalid);
    EXPECT_EQ(missingType.FullDeclaration(), "Sub Run(x)");

    // The first parameter reads well and ends at the bracket, but text is left after it, and that
    // alone makes the declaration invalid.
    const MethodDeclaration leftOver("Run", "x As Integer) y", "", "", KeltoHelper::kScopePublic, false);
    EXPECT_EQ(leftOver.type, MethodDeclType::Invalid);
}

TEST_F(MethodDeclarationPartsTest, IllegalScopeAssertsAndAfterIgnoreIsPublic) {
    // 0 is not accepted as a scope constant, although it is a legal flags value. After Cancel
    // construction goes on with flags 0, so the declaration is public and has no scope word.
    prompt->Answer(PromptAnswer::Cancel);
    const MethodDeclaration declaration("Run", "", "", "", 0, false);
    ASSERT_EQ(prompt->Requests().size(), 1u);
    EXPECT_EQ(prompt->Requests()[0].message, "Assertion failed: illegal scope value: 0");
    EXPECT_EQ(declaration.flags, 0);
    EXPECT_EQ(declaration.FullDeclaration(), "Sub Run()");

    // With Action the exception leaves the constructor, so no object comes into being. The message
    // names the rejected value.
    prompt->Answer(PromptAnswer::Action);
    try {
        MethodDeclaration("Run", "", "", "", -7, false);
        ADD_FAILURE() << "Fail did not raise";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.Message(), "illegal scope value: -7");
    }
}

}  // namespace
