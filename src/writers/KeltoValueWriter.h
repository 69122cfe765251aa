#pragma once
// What the binary and text writers do alike with a block's values, whether they come as events
// (ProcessItem) or straight from a tree whose replay offers the block (ProcessBlockItems): each
// value that is neither held back nor after an encrypted payload goes to the writer's own
// writeValue, called directly (Writer is the writer's class), not through a virtual call per value.
//
// Both entries are final: a subclass that saw the events' values but not the tree's would get half
// a stream. The writer provides requireBlock(event) and writeValue(itemType, tag, bytes, life)
// (life: how long the bytes stay where they are, for the export texts), and sets
// mSuppressItemsInThisBlock once the payload is written.

#include <cstdint>
#include <string_view>

#include "building/KeltoProcessingExportHelper.h"
#include "core/KeltoDataRef.h"
#include "model/KeltoItem.h"
#include "writers/KeltoTreeWalk.h"

template <class Writer>
class KeltoValueWriter : public KeltoProcessingExportHelper {
public:
    // The writer's checks of the value (see its writeValue). The encoding argument is not used.
    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) final;
    // Takes the block's members from the tree, with the lines or bytes and checks of their events;
    // False (the events come) for a block whose path items are held back.
    bool ProcessBlockItems(const KeltoItem& block, const TextEncoding* encoding) final;

protected:
    bool mSuppressItemsInThisBlock = false;  // the encrypted payload is written

private:
    Writer& writer() { return static_cast<Writer&>(*this); }
};

// Instantiated once per writer, in its own source after its writeValue (extern template in its
// header), so that writeValue is inlined into both entries.
template <class Writer>
void KeltoValueWriter<Writer>::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                           const TextEncoding*) {
    writer().requireBlock("ProcessItem");
    if (!mSuppressItemsInThisBlock && handleExternalRefsAtProcessItem(itemType, tag, data)) {
        writer().writeValue(itemType, tag, data ? data->Bytes() : std::string_view(), BytesLife::Call);
    }
}

template <class Writer>
bool KeltoValueWriter<Writer>::ProcessBlockItems(const KeltoItem& block, const TextEncoding*) {
    writer().requireBlock("ProcessBlockItems");
    // Held-back path items keep views of their own: they come as events.
    if (replaceFilePaths) {
        return false;
    }
    KeltoTreeWalk::Members(block, *this,
                           [this](const KeltoItem& value, int32_t itemType, uint32_t tag, std::string_view bytes) {
                               if (!mSuppressItemsInThisBlock) {
                                   handleExternalRefsAtTreeValue(value, tag);
                                   // The tree outlives its replay.
                                   writer().writeValue(itemType, tag, bytes, BytesLife::Stream);
                               }
                           });
    return true;
}
