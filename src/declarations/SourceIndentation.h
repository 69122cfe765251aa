#pragma once
// Indents the source lines of a method by block structure: each line gets one tab per nesting
// level, derived line by line from its first word, from the last identifier before a comment (a
// block "if" ends in "then") and from a final "_" that continues the statement on the next line.
// Keywords are compared without regard to case. Holds no state between calls.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace RBSourceReformatting {

// Replaces every line by prefix + its level's tabs + the line (without its leading blanks when trim
// is true). Answers whether the blocks balance.
bool IndentSource(std::vector<std::string>& lines, bool trim, std::string_view prefix);

// Fills levels with one nesting level per line; a closing line already stands one level out.
// Answers whether the blocks balance (level and state back at 0 after the last line).
bool GetIndentations(const std::vector<std::string>& lines, std::vector<int32_t>& levels);

// The change of level for one line (given without its leading blanks). state carries, from one
// line to the next, the change for the next line and whether the line before ended in "_": below 2
// no continuation; 2 to 90 the line before was the first to end in "_"; 91 and more it was itself a
// continuation line (the change is then state - 100). It starts at 0.
int32_t SourceIndentChange(std::string_view line, int32_t& state);

// The run of letters, digits, "_" and "." that ends the line once a comment ("'" or "//", outside
// string literals) and trailing blanks are cut off; the empty text when there is none.
std::string LastIdentifierBeforeComments(std::string_view line);

}  // namespace RBSourceReformatting
