/*
 * Records parse events as closures and replays them against a processor. Each scripting call
 * converts its tag and builds its data view at once, then stores a closure holding copies of both;
 * SendTo runs the closures in order. Open blocks and groups are tracked while scripting, not while
 * sending, so an unmatched EndBlock or EndGroup throws at the call that wrote it.
 */
#include "support/EventScript.h"

#include <stdexcept>

#include "core/KeltoDataRef.h"
#include "core/KeltoHelperTags.h"
#include "events/KeltoParseResults.h"
#include "events/KeltoProcessing.h"
#include "model/KeltoItem.h"
#include "platform/MemoryBlock.h"

namespace {

std::shared_ptr<KeltoDataRef> view(std::string_view bytes) {
    return std::make_shared<KeltoDataRef>(MemoryBlock::FromBytes(bytes), 0, bytes.size());
}

}  // namespace

std::string EventScript::SimulatedHeader() {
    std::string bytes = "RbBF";
    for (const uint32_t word : {1u, 0u, 0u, 20u}) {
        BigEndian::AppendUInt32(bytes, word);
    }
    return bytes;
}

// The parameters are not in byte order: after the tag come the ID at 8, word12 at 12, length at 16
// and encryption at 20.
std::string EventScript::BlockHeader(std::string_view tag, int32_t id, uint32_t encryption, uint32_t length,
                                     uint32_t word24, uint32_t word28, uint32_t word12) {
    std::string bytes = "Blok";
    bytes += tag;
    for (const uint32_t word : {static_cast<uint32_t>(id), word12, length, encryption, word24, word28}) {
        BigEndian::AppendUInt32(bytes, word);
    }
    return bytes;
}

EventScript& EventScript::add(std::function<void(const Context&)> event) {
    mEvents.push_back(std::move(event));
    return *this;
}

EventScript& EventScript::Header(std::string bytes, std::shared_ptr<FolderItem> file, int32_t format) {
    auto header = view(bytes);
    mLastData = header;
    return add(
        [=](const Context& c) { c.processor.ProcessHeader(header.get(), c.results, c.environment, file, format); });
}

EventScript& EventScript::Block(std::string_view tag, int32_t id, uint32_t encryption) {
    return BlockWithHeader(tag, id, BlockHeader(tag, id, encryption));
}

// The tag and ID handed to BlockEnter come from the arguments and are not checked against the
// header bytes, so a script can make the two disagree.
EventScript& EventScript::BlockWithHeader(std::string_view tag, int32_t id, std::string header) {
    const uint32_t code = KeltoHelper::Str4ToInt(tag);
    mOpenBlocks.push_back({code, id});
    auto headerView = view(header);
    mLastData = headerView;
    // The flag is the word in bytes 20 to 23, so a header shorter than 24 bytes counts as not
    // encrypted.
    const bool encrypted = headerView->len() >= 24 && headerView->UInt32Value(20) != 0;
    return add([=](const Context& c) {
        // Fresh variables for each send: whatever the processor sets in them is dropped and cannot
        // affect later events or another send.
        bool isEncrypted = encrypted;
        bool skipBlock = false;
        c.processor.BlockEnter(code, id, headerView.get(), nullptr, isEncrypted, skipBlock);
    });
}

EventScript& EventScript::EndBlock(std::string name, std::shared_ptr<FolderItem> file) {
    if (mOpenBlocks.empty()) {
        throw std::logic_error("EventScript: EndBlock without an open block");
    }
    // Taken off the stack now and copied into the closure, so a replay does not depend on
    // mOpenBlocks. Groups have a stack of their own, and a block may be ended while one is still
    // open.
    const Open block = mOpenBlocks.back();
    mOpenBlocks.pop_back();
    return add([=](const Context& c) { c.processor.BlockLeave(block.tag, block.id, name, file); });
}

EventScript& EventScript::Group(std::string_view tag, int32_t id) {
    const uint32_t code = KeltoHelper::Str4ToInt(tag);
    mOpenGroups.push_back({code, id});
    return add([=](const Context& c) { c.processor.GroupEnter(code, id); });
}

EventScript& EventScript::EndGroup() {
    if (mOpenGroups.empty()) {
        throw std::logic_error("EventScript: EndGroup without an open group");
    }
    const Open group = mOpenGroups.back();
    mOpenGroups.pop_back();
    return add([=](const Context& c) { c.processor.GroupLeave(group.tag, group.id); });
}

// Leaves mOpenGroups alone: a group opened before this call still counts as open, and a later
// EndGroup will close it.
EventScript& EventScript::EndGroupAs(std::string_view tag, int32_t id) {
    const uint32_t code = KeltoHelper::Str4ToInt(tag);
    return add([=](const Context& c) { c.processor.GroupLeave(code, id); });
}

// Only the encoding's pointer is stored, so the encoding has to live until the last send.
EventScript& EventScript::Text(std::string_view tag, std::string_view bytes, const TextEncoding* encoding) {
    return Item(KeltoItem::TypeStrn, tag, bytes, encoding);
}

EventScript& EventScript::Int(std::string_view tag, int32_t value) {
    std::string bytes;
    // Always four bytes, high byte first; -1 becomes FF FF FF FF.
    BigEndian::AppendUInt32(bytes, static_cast<uint32_t>(value));
    return Item(KeltoItem::TypeInt, tag, bytes);
}

EventScript& EventScript::Item(int32_t itemType, std::string_view tag, std::string_view bytes,
                               const TextEncoding* encoding) {
    const uint32_t code = KeltoHelper::Str4ToInt(tag);
    auto data = view(bytes);
    mLastData = data;
    return add([=](const Context& c) { c.processor.ProcessItem(itemType, code, data.get(), encoding); });
}

EventScript& EventScript::Finish() {
    return add([](const Context& c) { c.processor.ProcessFinished(); });
}

void EventScript::SendTo(KeltoProcessing& processor, std::shared_ptr<KeltoParseResults> results,
                         std::shared_ptr<const KeltoHelper::ParseEnvironment> environment) const {
    // Replaces the local parameter only, so each send without results gets its own object. The
    // context refers to that parameter, which outlives the loop below.
    if (!results) {
        results = std::make_shared<KeltoParseResults>();
    }
    const Context context{processor, results, environment};
    for (const auto& event : mEvents) {
        event(context);
    }
}
