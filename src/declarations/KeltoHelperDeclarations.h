#pragma once
// Taking a declaration line of a project's source code apart from the front: keywords, names,
// quoted texts, parameter and variable declarations with their array bounds, types and default
// values, and attribute lists; and writing stored values back as declaration text.
//
// Common rules:
// - The text being read is a view passed by reference and consumed from its front: every
//   successful step drops what it read and leaves the rest trimmed, so the next step sees the next
//   word at once. Views handed in keep pointing into the caller's buffer, which must outlive them.
// - Trimming removes leading and trailing ASCII white space (blank, tab, CR, LF, VT, FF).
// - Searching and comparing keywords ignore letter case. The keywords that callers pass end in a
//   blank ("Sub ", "as "), so a keyword counts only when a blank follows it.
// - Nothing here raises except TypeWithDimension's assertion; missing pieces show in the results.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KeltoHelper {

// The kind of a MethodDeclaration, held as an Int32.
enum class MethodDeclType : int32_t {
    Invalid = 0,            // the text cannot be read as a declaration
    Method = 1,             // reading has begun; also a declaration made from its parts
    WithoutParameters = 2,  // no parameter list: a variable or property (name, "as " type, "= " value)
    WithParameters = 3,     // a parameter list in parentheses
    Declare = 6,            // "Declare " was read; replaced by 2 or 3 once the parameters are read
    Delegate = 7,           // "Delegate " was read; replaced likewise
    NameOnlyFlagged = 8,    // made from a bare name with the flag set
    NameOnly = 9,           // made from a bare name without it
    Property = 10,          // introduced by "Property "; has no parameter list
};

// Scope numbers.
inline constexpr int32_t kScopeNone = 0;
inline constexpr int32_t kScopePublic = 1;
inline constexpr int32_t kScopeProtected = 2;
inline constexpr int32_t kScopePrivate = 3;

// Method flags as stored with a method: bit 0x01 protected, bit 0x02 or 0x20 private; -1 none.
inline constexpr int32_t kMethodFlagsNone = -1;
inline constexpr int32_t kMethodFlagsProtected = 0x01;
inline constexpr int32_t kMethodFlagsPrivate = 0x21;

// The text without leading and trailing white space, as every helper here trims.
std::string_view Trimmed(std::string_view text);

// When text begins with prefix (case ignored), drops it, trims the rest and answers true;
// otherwise leaves text unchanged and answers false. An empty prefix always matches and only trims.
bool RemovedLeft(std::string_view& text, std::string_view prefix);

// The 1-based character position of whichever of a and b begins first in text, the earlier
// argument at a tie; Len(text) + 1 when neither occurs. An empty needle never occurs.
int32_t InStr2(std::string_view text, std::string_view a, std::string_view b);
// The same for three needles.
int32_t InStr3(std::string_view text, std::string_view a, std::string_view b, std::string_view c);

// Cuts the next token off the front of text and answers it; the empty text when there is none, and
// text is then unchanged.
// - A text beginning with '"' gives the quoted string up to its closing quote, the quotes and
//   doubled quotes kept as written; without a closing quote there is no token.
// - Otherwise the token ends at the first blank (no delimiter; no token without a blank), at the
//   first delimiter (delimiter alone, stopAtBlank false; no token without it), or at the first of
//   blank, delimiter and delimiter2 as far as they are given and asked for (the whole text when
//   none occurs). The token is trimmed; a delimiter stays at the front of text for the caller.
std::string ExtractLeftToken(std::string_view& text, std::string_view delimiter, std::string_view delimiter2,
                             bool stopAtBlank);

// Reads name[(bounds)] from the front of text: name ends at the first blank or "("; bounds get one
// entry per dimension, the size written there or -1 where none is written (a size that does not
// fit in 32 bits saturates). Answers whether the bounds were well formed (closed by ")").
bool extractNameWithBounds(std::string_view& text, std::string& name, std::vector<int32_t>& bounds);

// Reads one parameter or variable declaration, [modifiers] name[(bounds)] as type [= default],
// from the front of text. The modifiers "assigns ", "byref ", "byval ", "ParamArray " and
// "Optional " are dropped. type is set only when "as " is present; defaultValue only when "="
// follows. Answers true only when the bounds were well formed and "as " was present; text then
// begins with what follows the declaration ("," or ")" or nothing).
bool ExtractParmOrVarDecl(std::string_view& text, std::string& name, std::vector<int32_t>& bounds,
                          std::string& type, std::string& defaultValue);

// type with its array brackets: one dimension "T()", three "T(,,)"; 0 gives type unchanged. A
// negative count is an internal fault (Exceptions::Assert "dimension is 0-based"); after Ignore the
// type comes back unchanged.
std::string TypeWithDimension(std::string_view type, int32_t dimensions);

// Reads an attribute list whose "Attributes(" the caller has removed, appending its blank-separated
// tokens to attributes, joined by ",". Answers true when the closing ")" was reached; it stays at
// the front of text for the caller. Commas written in the list stay inside the tokens.
bool ExtractAttributes(std::string_view& text, std::string& attributes);

// The scope number of method flags: -1 none, 0 public, private bits before the protected bit.
int32_t FlagsToScope(int32_t flags);

}  // namespace KeltoHelper
