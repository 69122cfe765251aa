/*
 * Turns the library's calls for loading, writing and collecting into functions that either return
 * a result or throw. The library reports some failures through message boxes, so a headless
 * interface keeps the last text and a throwing helper puts it into the exception. Install puts
 * that interface in place and registers the writers, so it has to run first. Load gives the tree
 * that Write and CountItems take, while CollectIntoTranslationFile starts from a project file.
 */
#include "ProjectRoads.h"

#include <algorithm>
#include <any>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "building/KeltoExportOptions.h"
#include "events/KeltoParseResults.h"
#include "events/KeltoParsing.h"
#include "events/KeltoProcessing.h"
#include "model/KeltoItemsTree.h"
#include "platform/FolderItem.h"
#include "readers/KeltoSupport.h"
#include "readers/UserInterface.h"
#include "translation/ConstantsCollector.h"
#include "translation/WendleTranslationGroup.h"
#include "translation/WendleTranslationSet.h"
#include "writers/KeltoWriters.h"

namespace ProjectRoads {

namespace {

constexpr int32_t kEnglish = 1;  // lines of the language table
constexpr int32_t kFrench = 3;

// Headless, but keeps the texts of its message boxes, so that a failed road can say why.
class MessageKeepingInterface : public HeadlessUserInterface {
public:
    void MessageBox(const std::string& text) override { mLastMessage = text; }
    // The last message shown since the previous call, emptied.
    std::string TakeLastMessage() { return std::exchange(mLastMessage, {}); }

private:
    std::string mLastMessage;
};

// Holds null until Install fills it, which lastMessage allows for by answering with an empty text.
// The library is given the same object, so what it shows can be read back here.
std::shared_ptr<MessageKeepingInterface>& installedInterface() {
    static std::shared_ptr<MessageKeepingInterface> ui;
    return ui;
}

std::string lastMessage() { return installedInterface() ? installedInterface()->TakeLastMessage() : ""; }

// An empty reason leaves out the colon as well: "cannot save", a.rbl and "full" give "cannot save
// a.rbl: full", and without a reason just "cannot save a.rbl".
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file, const std::string& reason) {
    throw std::runtime_error(what + " " + file.string() + (reason.empty() ? "" : ": " + reason));
}

}  // namespace

void Install() {
    installedInterface() = std::make_shared<MessageKeepingInterface>();
    UserInterface::Install(installedInterface());
    KeltoWriters::RegisterWriters();
}

std::shared_ptr<KeltoItemsTree> Load(const std::filesystem::path& file) {
    // Drops a message left by earlier work, which would otherwise be given as the reason for a
    // failure here.
    lastMessage();
    std::shared_ptr<KeltoItemsTree> tree;
    if (!KeltoSupport::LoadPrjItemsTree(FolderItem::FromPath(file), tree, true, false, true)) {
        const std::string reason = lastMessage();
        fail("the library's entry did not load", file, reason.empty() ? "missing, or no reader recognises it" : reason);
    }
    return tree;
}

std::filesystem::path Write(const std::shared_ptr<KeltoItemsTree>& tree, int32_t format,
                            const std::filesystem::path& into) {
    auto options = std::make_shared<KeltoExportOptions>(nullptr, false);
    options->forcedOutputFolder = FolderItem::FromPath(into);
    options->forcedOutputFormat = format;
    options->movePreviousFilesToTrash = false;
    const auto writer = KeltoSupport::NewFileWriter(tree->OrigFileRef(), tree->InputFormat(), options);
    if (!writer) {
        fail("no writer for format " + std::to_string(format) + " of", tree->OrigFileRef()->NativePath(), "");
    }
    const auto results = std::make_shared<KeltoParseResults>();
    tree->Parse(writer, results, KeltoParsing::ParseStoredExternals, nullptr, nullptr);
    // Checked before the folder is, so that the writer's first message is reported rather than a
    // wrong file count.
    if (!results->errMsgs.empty()) {
        fail("the writer failed on", tree->OrigFileRef()->NativePath(), results->errMsgs.front());
    }
    // The writer's file name is not known here, so the folder is listed. Anything in it beforehand
    // counts too: one old file and one new make two, and the call throws.
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::directory_iterator(into)) {
        written.push_back(entry.path());
    }
    if (written.size() != 1) {
        fail("the writer left " + std::to_string(written.size()) + " files, not one, in", into, "");
    }
    return written.front();
}

TranslationCounts CollectIntoTranslationFile(const std::filesystem::path& project, const std::filesystem::path& rbl) {
    lastMessage();
    ConstantsCollector collector;
    if (!collector.Collect(FolderItem::FromPath(project))) {
        fail("no constants collected from", project, lastMessage());
    }
    const auto set = collector.Export(kEnglish, 0, kFrench);
    auto translations = set->Export();
    if (!translations->SaveToRBL(FolderItem::FromPath(rbl))) {
        fail("cannot save", rbl, translations->LastErrorMessage());
    }
    // Counted over everything collected, so it need not equal the entry count, which comes from
    // the exported set.
    const auto dynamic = std::ranges::count_if(collector.Constants(), &RBConstant::IsDynamic);
    return {static_cast<uint64_t>(dynamic), set->EntryCount()};
}

uint64_t CountItems(const KeltoItemsTree& tree) {
    uint64_t items = 0;
    tree.VisitItems(
        [&items](const std::shared_ptr<KeltoItem>&, const std::any&) {
            ++items;
            return true;
        },
        std::any());
    return items;
}

}  // namespace ProjectRoads
