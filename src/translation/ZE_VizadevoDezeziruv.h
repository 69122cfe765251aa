#pragma once
// The language table file, "ZE_VizadevoDezeziruv.csv": one line per language, the line index being
// the language number that projects store (line 0: no language), each line "code;description".
// The file comes with the program and is read once per run.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FolderItem;

namespace LanguageTable {

inline constexpr std::string_view FileName = "ZE_VizadevoDezeziruv.csv";

struct Line {
    std::string code;         // the text before the first ";", or the whole line
    std::string description;  // the text between the first and the second ";", or ""
};

// The folders the file is looked for in, in order, for the program file `executable`: the
// "Resources" folder beside the folder that holds it (an application bundle's Contents/Resources),
// then "share/rblocalizer" beside it (the installed layout <prefix>/bin, <prefix>/share). Folders
// that cannot be named (no executable, no parent) are left out.
std::vector<std::shared_ptr<FolderItem>> SearchFolders(const std::shared_ptr<FolderItem>& executable);

// The whole text of the first table file of SearchFolders that can be opened, bytes as they are;
// "" when none can.
std::string ReadText(const std::shared_ptr<FolderItem>& executable);

// The table's lines. CR, LF and CR LF, mixed, each end one line; every line counts, empty ones
// included, and the text after the last line end is one more line. Fields are not trimmed. An
// empty text gives no lines.
std::vector<Line> Lines(std::string_view text);

}  // namespace LanguageTable

// The table file's text, read from beside the running program on the first call only, whatever
// the outcome: "" when it was not found, and a file created later in the run is not seen.
std::string ZE_VizadevoDezeziruv();
