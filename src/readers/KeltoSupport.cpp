#include "readers/KeltoSupport.h"

#include <utility>

#include "building/KeltoExternalsIncluder.h"
#include "building/KeltoExportOptions.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "model/KeltoDataRef.h"
#include "model/KeltoException.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItemsTree.h"
#include "model/KeltoParseResults.h"
#include "model/KeltoParsing.h"
#include "model/KeltoSearchItem.h"
#include "model/VarContainer.h"
#include "platform/FolderItem.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoFileLocator.h"
#include "readers/KeltoFileReader.h"
#include "readers/OutputFormat.h"
#include "readers/ReaderRegistry.h"
#include "readers/UserInterface.h"
#include "readers/WriterRegistry.h"

namespace KeltoSupport {

namespace {

const char* const EncryptedItemsWarning = "Warning: Prj file contains encrypted items that were not handled";

// One load at a time: the user interface runs inside a load's progress sink, and a second load
// started from there would close the progress window that the first one still reports to.
bool gLoadRunning = false;

class LoadRunning {
public:
    LoadRunning() { gLoadRunning = true; }
    ~LoadRunning() { gLoadRunning = false; }
    LoadRunning(const LoadRunning&) = delete;
    LoadRunning& operator=(const LoadRunning&) = delete;
};

// Shows the progress window for the parse and closes it when the parse ends, however it ends,
// before any message box.
class ShownProgressWindow {
public:
    ShownProgressWindow(UserInterface& ui, bool showUI) : mUI(ui), mShowUI(showUI) {
        if (mShowUI) {
            mUI.FetchProgressWindow()->Show();
        }
    }
    ~ShownProgressWindow() {
        if (mShowUI) {
            mUI.FetchProgressWindow()->Close();
        }
    }
    ShownProgressWindow(const ShownProgressWindow&) = delete;
    ShownProgressWindow& operator=(const ShownProgressWindow&) = delete;

private:
    UserInterface& mUI;
    bool mShowUI;
};

std::string joinedLines(const std::vector<std::string>& lines) {
    const std::string& lineEnd = Strings::EndOfLine();
    std::string text;
    for (size_t index = 0; index < lines.size(); ++index) {
        text += (index == 0 ? "" : lineEnd) + lines[index];
    }
    return text;
}

std::string listMessage(const std::string& heading, const std::vector<std::string>& lines) {
    return heading + Strings::EndOfLine() + Strings::EndOfLine() + joinedLines(lines);
}

}  // namespace

std::shared_ptr<KeltoParsing> NewFileParser(const std::shared_ptr<FolderItem>& file) {
    if (!file) {
        throw NilObjectException("KeltoSupport.NewFileParser: no file");
    }
    if (!file->Exists()) {
        return nullptr;
    }
    for (const auto makeReader : ReaderRegistry::Readers()) {
        auto reader = makeReader();
        if (reader->CanOpen(file)) {
            return reader;
        }
    }
    return nullptr;
}

std::shared_ptr<KeltoProcessing> NewFileWriter(const std::shared_ptr<FolderItem>& file, int32_t format,
                                               const std::shared_ptr<KeltoExportOptions>& options) {
    if (!options) {
        throw NilObjectException("KeltoSupport.NewFileWriter: no export options");
    }
    bool keepsInput = false;
    const auto factory = WriterRegistry::Find(OutputNaming::OutputFormat(*options, file, format, keepsInput));
    return factory ? factory(options) : nullptr;
}

bool LoadPrjItemsTree(const std::shared_ptr<FolderItem>& file, std::shared_ptr<KeltoItemsTree>& tree,
                      bool includeExternals, bool reduceForExternalsOnly, bool showUI) {
    if (gLoadRunning) {
        return false;
    }
    const LoadRunning running;

    auto reader = std::make_shared<KeltoFileReader>();
    if (!reader->Open(file)) {
        return false;
    }
    auto builder = std::make_shared<KeltoItemsTreeBuilder>(reduceForExternalsOnly);
    const auto ui = UserInterface::Installed();
    auto results = std::make_shared<KeltoParseResults>(ui->FetchProgressWindow()->ProgressSink());
    auto environment = std::make_shared<const KeltoHelper::ParseEnvironment>(DetermineDefaultEncoding(*reader));

    const auto failed = [&](const std::string& message) {
        if (showUI) {
            ui->MessageBox(message);
        }
        return false;
    };
    try {
        const ShownProgressWindow shown(*ui, showUI);
        std::shared_ptr<KeltoProcessing> processor = builder;
        if (includeExternals && !reduceForExternalsOnly) {
            auto locator = std::make_shared<KeltoFileLocator>(file->Parent(), false, true, "", ui);
            processor = std::make_shared<KeltoExternalsIncluder>(builder, std::make_shared<KeltoFileReader>(), false,
                                                                 false, nullptr, std::move(locator));
        }
        reader->Parse(processor, results, KeltoParsing::ParseMainFileOnly, nullptr, environment);
    } catch (const EndException&) {
        throw;
    } catch (const KeltoException& error) {
        return failed("The process failed: " + error.Message());
    } catch (const RuntimeException&) {
        return failed("The process failed because of an unexpected exception");
    }

    if (results->hadEncryptedItems) {
        results->warnMsgs.insert(results->warnMsgs.begin(), EncryptedItemsWarning);
    }
    if (!results->errMsgs.empty()) {
        return failed(listMessage("There were errors:", results->errMsgs));
    }
    if (!results->warnMsgs.empty() && showUI) {
        ui->MessageBox(listMessage("There were warnings:", results->warnMsgs));
    }
    tree = builder->ItemsTree();
    return true;
}

const TextEncoding* DetermineDefaultEncoding(KeltoParsing& parser) {
    const auto results = std::make_shared<KeltoParseResults>();
    const auto container = std::make_shared<KeltoHelper::VarContainer>();
    const auto finds = [&](const char* path) {
        container->v.reset();
        parser.Parse(std::make_shared<KeltoSearchItem>(path, foundItem, container), results,
                     KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
        return container->v.has_value();
    };
    try {
        if (finds("Proj.PSIV")) {
            return TextEncoding::UTF8();
        }
        if (finds("Proj.Targ")) {
            return TextEncoding::MacRoman();
        }
        return finds("pObj.Comp") ? TextEncoding::UTF8() : TextEncoding::MacRoman();
    } catch (const EndException&) {
        throw;
    } catch (const RuntimeException&) {
        return nullptr;
    }
}

void foundItem(int32_t itemType, uint32_t, const std::shared_ptr<KeltoDataRef>& value, const TextEncoding*,
               const std::any& container) {
    const auto* box = std::any_cast<std::shared_ptr<KeltoHelper::VarContainer>>(&container);
    if (!box) {
        throw TypeMismatchException("KeltoSupport.foundItem: the private value is no VarContainer");
    }
    if (!*box) {
        throw NilObjectException("KeltoSupport.foundItem: no VarContainer");
    }
    (*box)->v = std::make_pair(itemType, value);
}

}  // namespace KeltoSupport
