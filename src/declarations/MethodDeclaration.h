#pragma once
// One declaration of a method, external-library declaration, delegate, property or variable as
// written on a line of a project's source code, split into its parts, and written back in three
// forms: the simple form "name(parms) as result", the signature "name(types) as result", and the
// full form with scope, "Shared ", "Sub "/"Function " and the "Implements "/"Handles " tails.
//
// A declaration is complete when its constructor returns. A line that cannot be read never raises:
// it gives type Invalid, the fields read before the failure keep what they got, and
// FullDeclaration answers the line as it was read.

#include <cstdint>
#include <string>
#include <string_view>

#include "declarations/KeltoHelperDeclarations.h"

class MethodDeclaration {
public:
    // Reads a declaration line. fixed is kept for IsFixed.
    MethodDeclaration(std::string_view declaration, bool fixed);
    // Builds a declaration from its parts; scope is a scope number 1 (public), 2 or 3. Another
    // scope is an internal fault (Exceptions::Assert "illegal scope value: N"); after Ignore the
    // declaration is public. Type Method, or Invalid when the parameters cannot be read.
    MethodDeclaration(std::string_view declName, std::string_view declParms, std::string_view declResult,
                      std::string_view implementsName, int32_t scope, bool shared);
    // A declaration that is only a name: fixed, type NameOnlyFlagged or NameOnly by the flag.
    MethodDeclaration(bool flagged, std::string_view text);

    // The simple form of name, parms and result.
    std::string SimpleDeclaration() const;
    // The simple form with the parameter types in place of the parameters.
    std::string Signature() const;
    // The line as read for an Invalid declaration; otherwise the full form.
    std::string FullDeclaration() const;
    int32_t Scope() const;
    bool IsShared() const { return mIsShared; }
    bool IsFixed() const { return mFixed || HasHiddenProperties(); }
    // Parts that the simple form does not show: a library, an alias, a Handles name, "Soft ".
    bool HasHiddenProperties() const;
    const std::string& ImplementsName() const { return mImplName; }
    // The tokens of a leading "Attributes(...)", joined by ",".
    const std::string& Attributes() const { return mAttribs; }

    // name(parms) with name and parms trimmed, then " as " + result when the trimmed result is not
    // empty.
    static std::string SimpleDeclaration(std::string_view declName, std::string_view declParms,
                                         std::string_view declResult);
    // [Private |Protected ][Shared ]Sub |Function declaration[ Implements name][ Handles name].
    static std::string FullDeclaration(std::string_view declaration, bool isFunction, int32_t methodFlags,
                                       bool shared, std::string_view implementsName, std::string_view handlesName);
    static int32_t Scope(int32_t methodFlags);

    std::string name;
    std::string parms;   // the parameter list as written between the parentheses, trimmed
    std::string result;  // the result type with its array brackets
    int32_t flags = 0;   // method flags: 0 public, 1 protected, 33 private
    bool mIsShared = false;
    bool isSoftDecl = false;
    KeltoHelper::MethodDeclType type = KeltoHelper::MethodDeclType::Invalid;
    std::string libName;    // the word after "Lib " (a quoted name keeps its quotes)
    std::string aliasName;  // the word after "Alias " (likewise)
    std::string value;      // the text after "= "
    std::string mHandlesName;
    std::string mImplName;

private:
    void readLine(std::string_view s);
    // Reads a parameter list into parmSig; an unreadable parameter makes the declaration Invalid.
    void parseParms(std::string_view& text);
    static std::string withScopePrefix(std::string_view declaration, int32_t methodFlags, bool shared);

    std::string mOrigDecl;
    std::string parmSig;  // the parameter types joined by ",", with "extends " when the list began so
    bool mFixed = false;
    std::string mAttribs;
};
