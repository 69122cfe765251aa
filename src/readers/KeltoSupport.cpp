#include "readers/KeltoSupport.h"

#include <exception>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "building/KeltoExternalsIncluder.h"
#include "building/KeltoExportOptions.h"
#include "building/KeltoItemsTreeBuilder.h"
#include "core/KeltoDataRef.h"
#include "events/KeltoEncodingMarks.h"
#include "events/KeltoEncodingMarksTap.h"
#include "core/KeltoException.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItemsTree.h"
#include "parsing/KeltoLoadedFiles.h"
#include "events/KeltoParseResults.h"
#include "events/KeltoParsing.h"
#include "parsing/KeltoReadLimits.h"
#include "parsing/KeltoSearchItem.h"
#include "core/VarContainer.h"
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

// A message box shows no more lines of a list than this.
constexpr size_t MaxListLinesShown = 50;

// A count with commas between groups of three digits: 12,345.
std::string grouped(size_t count) {
    std::string digits = std::to_string(count);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

// The heading, two line ends and the list: each message once, where it first stands, with
// " (N times)" when it stands more than once, and at most MaxListLinesShown such lines, followed
// by a count of the rest.
std::string listMessage(const std::string& heading, const std::vector<std::string>& messages) {
    std::vector<std::pair<std::string_view, size_t>> lines;  // message, times
    std::unordered_map<std::string_view, size_t> lineOf;
    for (const std::string& message : messages) {
        const auto [known, isNew] = lineOf.try_emplace(message, lines.size());
        if (isNew) {
            lines.emplace_back(message, 0);
        }
        ++lines[known->second].second;
    }
    const std::string& lineEnd = Strings::EndOfLine();
    std::string text = heading + lineEnd + lineEnd;
    for (size_t index = 0; index < lines.size() && index < MaxListLinesShown; ++index) {
        const auto& [message, times] = lines[index];
        text += (index == 0 ? "" : lineEnd) + std::string(message) + (times > 1 ? " (" + grouped(times) + " times)" : "");
    }
    if (lines.size() > MaxListLinesShown) {
        text += lineEnd + "... and " + grouped(lines.size() - MaxListLinesShown) + " more";
    }
    return text;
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

    const auto ui = UserInterface::Installed();
    const auto failed = [&](const std::string& message) {
        if (showUI) {
            ui->MessageBox(message);
        }
        return false;
    };
    // The failure under way, as the user hears of it; exceptions of other kinds pass.
    const auto reportFailure = [&](const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const EndException&) {
            throw;
        } catch (const KeltoException& error) {
            return failed("The process failed: " + error.Message());
        } catch (const RuntimeException&) {
            return failed("The process failed because of an unexpected exception");
        }
    };

    KeltoLoadedFiles loadedFiles(KeltoReadLimits::Current().projectFileBytes);
    const KeltoLoadedFiles::Scope loading(loadedFiles);
    auto reader = std::make_shared<KeltoFileReader>();
    if (!reader->Open(file)) {
        // A file that no reader recognises is refused silently; one that its reader refused says why.
        return reader->OpenFailure() ? reportFailure(reader->OpenFailure()) : false;
    }
    auto builder = std::make_shared<KeltoItemsTreeBuilder>(reduceForExternalsOnly);
    auto results = std::make_shared<KeltoParseResults>(ui->FetchProgressWindow()->ProgressSink());
    // The one parse decides the default encoding by the project's marks as it goes.
    auto marks = std::make_shared<KeltoEncodingMarks>();
    auto environment = std::make_shared<const KeltoHelper::ParseEnvironment>(marks);

    try {
        const ShownProgressWindow shown(*ui, showUI);
        std::shared_ptr<KeltoProcessing> processor = builder;
        if (includeExternals && !reduceForExternalsOnly) {
            auto locator = std::make_shared<KeltoFileLocator>(file->Parent(), false, true, "", ui);
            processor = std::make_shared<KeltoExternalsIncluder>(builder, std::make_shared<KeltoFileReader>(), false,
                                                                 false, nullptr, std::move(locator));
        }
        processor = std::make_shared<KeltoEncodingMarksTap>(std::move(processor), std::move(marks));
        reader->Parse(processor, results, KeltoParsing::ParseMainFileOnly, nullptr, environment);
    } catch (...) {
        return reportFailure(std::current_exception());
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

void foundItem(int32_t itemType, uint32_t, const KeltoDataRef* value, const TextEncoding*, const std::any& container) {
    const auto* box = std::any_cast<std::shared_ptr<KeltoHelper::VarContainer>>(&container);
    if (!box) {
        throw TypeMismatchException("KeltoSupport.foundItem: the private value is no VarContainer");
    }
    if (!*box) {
        throw NilObjectException("KeltoSupport.foundItem: no VarContainer");
    }
    // The search's view lives only for the call: the container keeps one of its own.
    (*box)->v = std::make_pair(itemType, value ? std::make_shared<KeltoDataRef>(value->SharedView()) : nullptr);
}

}  // namespace KeltoSupport
