#pragma once
// The sink of the parse-event stream. Every representation of a project (a project file of any
// format, or an items tree replaying itself) is sent through these calls; the tree builder, the
// externals includer, the tag-path search and the writers receive them.
//
// Order of one stream (a parser with ParseMainFileOnly):
// 1. ProcessHeader, once, first.
// 2. For every top-level block in file order: BlockEnter; then, by the whole-block rule below,
//    the block's contents, or one ProcessItem standing for the whole block, or nothing; then
//    BlockLeave with the same tag and ID, whatever BlockEnter answered. Blocks never nest.
// 3. Inside an entered block: GroupEnter/GroupLeave pairs (same tag and ID), properly nested and
//    closed before the block ends, and ProcessItem for each value, in file order. A parser may
//    send the events inside a block or a group to the processor's BlockReceiver or GroupReceiver
//    instead (see there).
// 4. ProcessFinished, once, last.
//
// Whole-block rule: a reader enters the block when BlockEnter answered True and isEncrypted is
// False afterwards. Otherwise, with skipBlock set, nothing more comes for the block (except
// that the text reader still sends an encrypted payload as one 'Ncry' item when BlockEnter
// answered True and left isEncrypted set); without skipBlock the block comes as one ProcessItem
// of type 'Ncry' (encrypted) or 'Blok' (binary reader only). The items tree's replay enters a
// block whenever BlockEnter answers True and sends nothing of it otherwise.
//
// External items come as streams of their own into a clone from CloneForExternalsProcessing:
// the clone is asked for between two events of this stream, never inside a group; its stream
// is complete (ProcessHeader ... ProcessFinished) before the next event of this stream, and
// ExternalsProcessingFinished follows its ProcessFinished.
//
// A parse ends early only by an exception; the processor then gets no further events.
//
// Values and headers come as views (KeltoDataRef) that the parser owns and that are valid only
// during the call that hands them over; nullptr means "no value". A processor that keeps a value
// keeps a view of its own (KeltoDataRef::SharedView: the block is shared, nothing is copied) or
// a copy of the bytes where it may change them.

#include <cstdint>
#include <memory>
#include <string>

class FolderItem;
class KeltoDataRef;
class KeltoItem;
class KeltoItemsTree;
class KeltoParseResults;
class TextEncoding;
namespace KeltoHelper {
class ParseEnvironment;
}

class KeltoProcessing {
public:
    virtual ~KeltoProcessing() = default;

    // One value of the current block or group ('Strn', 'Int ', 'Rect', 'Ncry'), or a whole block
    // received in one piece ('Blok', 'Ncry'). `itemType` is the item type's code ('Strn' is
    // 0x5374726E). `data` views the value's bytes; `encoding` is the one in which a 'Strn'
    // value's bytes are to be read (nullptr when unknown).
    virtual void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                             const TextEncoding* encoding) = 0;

    // Start of a top-level block. `header` is the 32-byte block header ('Blok', tag, ID, length at
    // 16, encryption flag at 20), which the processor must not change; `payload` is the block's
    // data where the parser has it, else nullptr. `isEncrypted` comes in as the block's flag (a
    // processor clearing it asks for the payload as plain items); `skipBlock` comes in False.
    virtual bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                            bool& isEncrypted, bool& skipBlock) = 0;

    // Offered by an items tree's replay right after BlockEnter answered True, when it would send
    // the block's members as the tree holds them (no option reorders, leaves out or changes
    // any): a processor that takes them from `block` itself answers True, and the replay sends
    // no events for them; `encoding` is what ProcessItem would get with each value. The block's
    // items stay as they are until BlockLeave. The default answers False: the events come.
    virtual bool ProcessBlockItems(const KeltoItem& /*block*/, const TextEncoding* /*encoding*/) { return false; }

    virtual void GroupEnter(uint32_t tag, int32_t groupID) = 0;
    virtual void GroupLeave(uint32_t tag, int32_t groupID) = 0;

    // Where a parser may send the events inside the group that this processor's GroupEnter has
    // just begun (its values and its inner groups, each inner group's contents then going where
    // the receiver's own GroupReceiver says), up to the group's GroupLeave, which comes to this
    // processor again. Asked right after GroupEnter; the answer holds until that GroupLeave. This
    // processor by default; one that passes a group's contents on unchanged, needing none of them,
    // names the receiver of the processor it passes them to, so that they skip it on their way.
    virtual KeltoProcessing& GroupReceiver() { return *this; }

    // The same for a whole block: where a parser may send the events of the block that this
    // processor's BlockEnter has just entered (its values and its groups, each group's contents
    // then going where the receiver's GroupReceiver says), up to the block's BlockLeave, which
    // comes to this processor again. Asked right after BlockEnter answered to enter the block; the
    // answer holds until that BlockLeave. This processor by default; one that needs nothing of the
    // block's contents names the receiver of the processor it passes them to.
    virtual KeltoProcessing& BlockReceiver() { return *this; }

    // First event. `header` is the project header (at least 20 bytes, 'ZeRE' at 0, its length at
    // 16); `results` and `environment` are those given to Parse (the environment may be nullptr);
    // `file` is the project file the stream stands for; `format` the parser's InputFormat.
    virtual void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                               const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                               const std::shared_ptr<FolderItem>& file, int32_t format) = 0;

    // End of a block, with the tag and ID of its BlockEnter. Readers pass their external object
    // name ("" in a main file) and nullptr; the includer passes the external file it located.
    virtual void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                            const std::shared_ptr<FolderItem>& file) = 0;

    // Whether this processor reads the file BlockLeave brings for a block other than an external
    // item's reference ('pExt', 'pEEx'): the one an externals includer located from the block's
    // stored paths. A processor answering False gets nullptr there, and the includer, which then
    // needs nothing of such a block, leaves its contents to this processor's BlockReceiver. Asked
    // at each BlockEnter. The default answers True.
    virtual bool UsesLocatedFiles() const { return true; }

    virtual void ProcessFinished() = 0;

    // The processor, never nullptr, that receives the stream of an external item. `tree` is the
    // external item's tree when an items tree replays its stored externals, nullptr when an
    // external file is parsed.
    virtual std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                         const std::shared_ptr<FolderItem>& file,
                                                                         const std::shared_ptr<KeltoItemsTree>& tree) = 0;

    // Sent to a clone after its stream has ended.
    virtual void ExternalsProcessingFinished() = 0;
};
