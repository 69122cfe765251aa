/*
 * Locates the table file near the running program, loads it whole and splits it into code and
 * description pairs. SearchFolders lists the candidate folders, ReadText returns the first file
 * that opens, and the global function keeps that text in a static. Lines works apart from them on
 * the text its caller passes.
 */
#include "translation/ZE_VizadevoDezeziruv.h"

#include "platform/FolderItem.h"
#include "platform/TextInputStream.h"

namespace LanguageTable {

std::vector<std::shared_ptr<FolderItem>> SearchFolders(const std::shared_ptr<FolderItem>& executable) {
    std::vector<std::shared_ptr<FolderItem>> folders;
    const auto programFolder = executable ? executable->Parent() : nullptr;
    // Two steps up: for /opt/app/bin/tool the base is /opt/app.
    const auto base = programFolder ? programFolder->Parent() : nullptr;
    if (!base) return folders;
    if (auto resources = base->Child("Resources")) folders.push_back(std::move(resources));
    if (const auto share = base->Child("share")) {
        if (auto data = share->Child("rblocalizer")) folders.push_back(std::move(data));
    }
    return folders;
}

std::string ReadText(const std::shared_ptr<FolderItem>& executable) {
    for (const auto& folder : SearchFolders(executable)) {
        const auto file = folder->Child(FileName);
        // A missing entry, a directory or a failed open moves on to the next folder; an opened
        // file ends the search even when it is empty.
        if (!file || file->Directory()) continue;
        if (const auto stream = file->OpenAsTextFile()) {
            std::string text = stream->ReadAll();
            stream->Close();
            return text;
        }
    }
    return "";
}

std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    if (text.empty()) return lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find_first_of("\r\n", start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        const size_t first = line.find(';');
        Line& added = lines.emplace_back();
        added.code = std::string(line.substr(0, first));
        if (first != std::string_view::npos) {
            const std::string_view rest = line.substr(first + 1);
            added.description = std::string(rest.substr(0, rest.find(';')));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
        // Without this step a CR LF would count as two line ends and shift the later language
        // numbers. "a;b;c\r\n" gives code "a" with description "b", then start is 7, the text's
        // size, and one empty line follows.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

}  // namespace LanguageTable

std::string ZE_VizadevoDezeziruv() {
    // Read once per run: the flag is set before the attempt, so a missing file is not tried again.
    static const std::string text = LanguageTable::ReadText(FolderItem::ApplicationFile());
    return text;
}
