/*
 * Splits a declaration line into fields and writes it back from them. readLine moves one view
 * through the line, dropping optional keywords in a fixed order, and hands the parameter list to
 * parseParms, which builds the type list that Signature uses. The type field carries state during
 * this: it begins as Method, is changed by keywords such as "Declare ", and ends as Invalid on a
 * failure. The static forms build text from their arguments alone, and the member forms pass them
 * the current fields.
 */
#include "declarations/MethodDeclaration.h"

#include <limits>
#include <vector>

#include "foundation/Exceptions.h"

using KeltoHelper::ExtractLeftToken;
using KeltoHelper::MethodDeclType;
using KeltoHelper::RemovedLeft;
using KeltoHelper::Trimmed;

MethodDeclaration::MethodDeclaration(std::string_view declaration, bool fixed) : mFixed(fixed) {
    const std::string_view line = Trimmed(declaration);
    // Stored before reading, since FullDeclaration falls back on it when readLine fails.
    mOrigDecl = line;
    type = MethodDeclType::Method;
    readLine(line);
}

MethodDeclaration::MethodDeclaration(std::string_view declName, std::string_view declParms,
                                     std::string_view declResult, std::string_view implementsName, int32_t scope,
                                     bool shared)
    : name(declName), parms(declParms), result(declResult), mImplName(implementsName) {
    if (scope == KeltoHelper::kScopeProtected) {
        flags = KeltoHelper::kMethodFlagsProtected;
    } else if (scope == KeltoHelper::kScopePrivate) {
        flags = KeltoHelper::kMethodFlagsPrivate;
    } else {
        Exceptions::Assert(scope == KeltoHelper::kScopePublic, "illegal scope value: " + std::to_string(scope));
        flags = 0;
    }
    mIsShared = shared;
    type = MethodDeclType::Method;
    // Composed before the parameters are read, so that FullDeclaration has a text to answer if
    // they turn out unreadable.
    mOrigDecl = FullDeclaration(SimpleDeclaration(), !result.empty(), flags, mIsShared, mImplName, mHandlesName);

    // An empty list has no parameter to read (as when reading "Sub Run()").
    std::string_view rest = Trimmed(parms);
    if (!rest.empty()) parseParms(rest);
    // Anything left over makes the declaration Invalid: "a as Integer b" stops at "b".
    if (!rest.empty()) type = MethodDeclType::Invalid;
}

MethodDeclaration::MethodDeclaration(bool flagged, std::string_view text)
    : name(text),
      type(flagged ? MethodDeclType::NameOnlyFlagged : MethodDeclType::NameOnly),
      mOrigDecl(text),
      mFixed(true) {}

void MethodDeclaration::readLine(std::string_view s) {
    const auto fail = [this] { type = MethodDeclType::Invalid; };

    if (RemovedLeft(s, "Attributes(")) {
        if (!KeltoHelper::ExtractAttributes(s, mAttribs) || !RemovedLeft(s, ")")) return fail();
    }

    if (RemovedLeft(s, "Soft ")) {
        isSoftDecl = true;
        if (!RemovedLeft(s, "Declare ")) return fail();
        type = MethodDeclType::Declare;
    } else if (RemovedLeft(s, "Declare ")) {
        type = MethodDeclType::Declare;
    }

    if (!RemovedLeft(s, "Public ") && !RemovedLeft(s, "Global ")) {
        if (RemovedLeft(s, "Protected ")) {
            flags = KeltoHelper::kMethodFlagsProtected;
        } else if (RemovedLeft(s, "Private ")) {
            flags = KeltoHelper::kMethodFlagsPrivate;
        }
    }

    if (RemovedLeft(s, "Shared ")) mIsShared = true;
    // "Property " after the scope words and "Shared " makes a property declaration, which has no
    // parameter list and may have a value, unless "Sub " or "Function " follows after all.
    const bool propertyKeyword = RemovedLeft(s, "Property ");
    if (RemovedLeft(s, "Delegate ")) type = MethodDeclType::Delegate;

    // The full form writes "Function " exactly when there is a result, so the kind word is dropped.
    if (!RemovedLeft(s, "Sub ") && !RemovedLeft(s, "Function ")) {
        if (RemovedLeft(s, "Property ") || propertyKeyword) type = MethodDeclType::Property;
    }

    name = ExtractLeftToken(s, "(", "", true);

    // Read only for a "Declare " line, and in this order. An unquoted name needs a blank after it;
    // without one it stays in s and the line ends as Invalid.
    if (type == MethodDeclType::Declare) {
        if (RemovedLeft(s, "Lib ")) libName = ExtractLeftToken(s, "", "", false);
        if (RemovedLeft(s, "Alias ")) aliasName = ExtractLeftToken(s, "", "", false);
    }

    // A property skips this step, so a "(" after its name is left in s and makes the line Invalid.
    if (type != MethodDeclType::Property) {
        if (!RemovedLeft(s, "(")) {
            type = MethodDeclType::WithoutParameters;
        } else {
            // rest runs ahead while s stays at the start, so the distance between them is the list
            // as written: for "a as Integer) as String" rest stops 12 bytes on and parms becomes
            // "a as Integer".
            std::string_view rest = s;
            if (!rest.starts_with(')')) parseParms(rest);
            // Both tests are needed: in "(a )" the parameter lacks its type, yet rest already
            // stands at ")".
            if (!rest.starts_with(')') || type == MethodDeclType::Invalid) return fail();
            parms = Trimmed(s.substr(0, static_cast<size_t>(rest.data() - s.data())));
            s = Trimmed(rest.substr(1));
            type = MethodDeclType::WithParameters;
        }
    }

    if (RemovedLeft(s, "as ")) {
        // The type is cut at "(" and its brackets are added again one by one, which drops blanks:
        // "String( , )" gives "String(,)".
        result = ExtractLeftToken(s, "(", "", true);
        if (RemovedLeft(s, "(")) {
            result += '(';
            while (RemovedLeft(s, ",")) result += ',';
            if (RemovedLeft(s, ")")) {
                result += ')';
            } else {
                fail();  // reading goes on, but the declaration stays Invalid
            }
        }
    }

    // The three tails exclude each other, as each takes the whole rest of the line. A value is
    // accepted only where no parameter list was read.
    if (RemovedLeft(s, "= ")) {
        if (type != MethodDeclType::Property && type != MethodDeclType::WithoutParameters) return fail();
        value = s;
        s = {};
    } else if (RemovedLeft(s, "Implements ")) {
        mImplName = Trimmed(s);
        s = {};
    } else if (RemovedLeft(s, "Handles ")) {
        mHandlesName = Trimmed(s);
        s = {};
    }

    // Text that no step took means the line was not fully understood.
    if (!s.empty()) fail();
}

void MethodDeclaration::parseParms(std::string_view& text) {
    const std::string_view prefix = RemovedLeft(text, "extends ") ? "extends " : "";
    // Collected locally and stored only after the last parameter, so a failure leaves parmSig
    // empty. "a as Integer, b() as String" gives "Integer,String()".
    std::string signature;
    while (true) {
        std::string parmName;
        std::vector<int32_t> bounds;
        std::string parmType;
        std::string defaultValue;
        if (!KeltoHelper::ExtractParmOrVarDecl(text, parmName, bounds, parmType, defaultValue)) {
            type = MethodDeclType::Invalid;
            return;
        }
        if (!signature.empty()) signature += ',';
        const size_t dimensions = std::min<size_t>(bounds.size(), std::numeric_limits<int32_t>::max());
        signature += KeltoHelper::TypeWithDimension(parmType, static_cast<int32_t>(dimensions));
        if (!RemovedLeft(text, ",")) break;
    }
    parmSig = std::string(prefix) + signature;
}

std::string MethodDeclaration::SimpleDeclaration() const { return SimpleDeclaration(name, parms, result); }

// parmSig is set only by parseParms, so assigning parms afterwards does not change the signature.
std::string MethodDeclaration::Signature() const { return SimpleDeclaration(name, parmSig, result); }

std::string MethodDeclaration::FullDeclaration() const {
    if (type == MethodDeclType::Invalid) return mOrigDecl;
    // Built from the current fields; libName, aliasName, value, the attributes and "Soft " do not
    // appear in it.
    return FullDeclaration(SimpleDeclaration(), !result.empty(), flags, mIsShared, mImplName, mHandlesName);
}

int32_t MethodDeclaration::Scope() const { return Scope(flags); }

bool MethodDeclaration::HasHiddenProperties() const {
    return !aliasName.empty() || !libName.empty() || !mHandlesName.empty() || isSoftDecl;
}

std::string MethodDeclaration::SimpleDeclaration(std::string_view declName, std::string_view declParms,
                                                 std::string_view declResult) {
    std::string text(Trimmed(declName));
    text += '(';
    text += Trimmed(declParms);
    text += ')';
    const std::string_view resultType = Trimmed(declResult);
    if (!resultType.empty()) {
        text += " as ";
        text += resultType;
    }
    return text;
}

std::string MethodDeclaration::withScopePrefix(std::string_view declaration, int32_t methodFlags, bool shared) {
    // Words are put in front from right to left: "Shared " first, then the scope word before it.
    // Public scope and flags of -1 add none.
    std::string text(declaration);
    if (shared) text = "Shared " + text;
    const int32_t scope = Scope(methodFlags);
    if (scope == KeltoHelper::kScopePrivate) {
        text = "Private " + text;
    } else if (scope == KeltoHelper::kScopeProtected) {
        text = "Protected " + text;
    }
    return text;
}

std::string MethodDeclaration::FullDeclaration(std::string_view declaration, bool isFunction, int32_t methodFlags,
                                               bool shared, std::string_view implementsName,
                                               std::string_view handlesName) {
    // For "f(a as Integer) as String" as a function with flags 33 and shared true, this gives
    // "Private Shared Function f(a as Integer) as String".
    std::string text = withScopePrefix((isFunction ? "Function " : "Sub ") + std::string(declaration), methodFlags,
                                       shared);
    if (!implementsName.empty()) {
        text += " Implements ";
        text += implementsName;
    }
    if (!handlesName.empty()) {
        text += " Handles ";
        text += handlesName;
    }
    return text;
}

int32_t MethodDeclaration::Scope(int32_t methodFlags) { return KeltoHelper::FlagsToScope(methodFlags); }
