/*
 * Follows a stream of parse events and calls back for the value items that lie on a path of tags.
 * Its state is the current group depth and one match flag for each path tag. BlockEnter sets the
 * first flag, GroupEnter derives each further one from the flag before it, and ProcessItem needs
 * the flag at the current depth plus the next tag of the path.
 */
#include "parsing/KeltoSearchItem.h"

#include "core/KeltoHelperTags.h"
#include "foundation/Basics.h"
#include "platform/RuntimeException.h"

namespace {

std::vector<uint32_t> pathTags(const std::string& path) {
    std::vector<uint32_t> tags;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        // After the last dot the count is huge and substr stops at the end of the text:
        // "Proj.PSIV" gives the parts at 0 and 5. An empty path still yields one part, an empty
        // one, which is not four bytes long.
        tags.push_back(KeltoHelper::Str4ToInt(std::string_view(path).substr(start, dot - start)));
        if (dot == std::string::npos) {
            return tags;
        }
        start = dot + 1;
    }
}

}  // namespace

KeltoSearchItem::KeltoSearchItem(const std::string& path, FoundItem callback, std::any privData)
    : KeltoSearchItem(pathTags(path), std::move(callback), std::move(privData)) {}

// The flags are sized from the member mTargetTags, as the parameter has been moved from by then;
// mTargetTags must therefore stay declared before mCurrTargetMatches.
KeltoSearchItem::KeltoSearchItem(std::vector<uint32_t> targetTags, FoundItem callback, std::any privData)
    : mTargetTags(std::move(targetTags)),
      mCurrTargetMatches(mTargetTags.size(), false),
      mCallback(std::move(callback)),
      mPrivData(std::move(privData)) {
    // BlockEnter uses entry 0 of both lists without a check.
    Assert(!mTargetTags.empty(), "search path must not be empty");
}

void KeltoSearchItem::ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data,
                                  const TextEncoding* encoding) {
    // The depth indexes the match list only from 0 to n - 2, so that tag depth + 1 exists.
    if (mCurrDepth < 0 || static_cast<size_t>(mCurrDepth) + 1 >= mTargetTags.size()) {
        return;
    }
    const auto depth = static_cast<size_t>(mCurrDepth);
    // For "Proj.PSIV" only depth 0 gets here, and the item's tag is compared with the second tag,
    // PSIV.
    if (!mCurrTargetMatches[depth] || tag != mTargetTags[depth + 1]) {
        return;
    }
    if (!mCallback) {
        throw NilObjectException("KeltoSearchItem: no callback to report a found item to");
    }
    mCallback(itemType, tag, data, encoding, mPrivData);
}

bool KeltoSearchItem::BlockEnter(uint32_t tag, int32_t, const KeltoDataRef*, const KeltoDataRef*, bool&,
                                 bool& skipBlock) {
    const bool matches = tag == mTargetTags[0];
    // Flags of deeper levels may be left over from an earlier block; GroupEnter rewrites a level's
    // flag before items at that level arrive.
    mCurrTargetMatches[0] = matches;
    skipBlock = true;
    return matches;
}

void KeltoSearchItem::GroupEnter(uint32_t tag, int32_t) {
    // Counted even beyond the path's end, so that the matching GroupLeave returns to the right
    // level.
    Basics::Inc(mCurrDepth, 1);
    if (mCurrDepth <= 0 || static_cast<size_t>(mCurrDepth) >= mTargetTags.size()) {
        return;  // deeper than the path
    }
    const auto depth = static_cast<size_t>(mCurrDepth);
    // Written for every group on a path level, so a sibling with another tag clears the match that
    // the group before it had set.
    mCurrTargetMatches[depth] = mCurrTargetMatches[depth - 1] && tag == mTargetTags[depth];
}

void KeltoSearchItem::GroupLeave(uint32_t, int32_t) { Basics::Dec(mCurrDepth, 1); }

void KeltoSearchItem::ProcessHeader(const KeltoDataRef*, const std::shared_ptr<KeltoParseResults>&,
                                    const std::shared_ptr<const KeltoHelper::ParseEnvironment>&,
                                    const std::shared_ptr<FolderItem>&, int32_t) {
    // BlockEnter leaves the depth alone, so after this reset it is right only while every
    // GroupEnter is paired with a GroupLeave.
    mCurrDepth = 0;
}

void KeltoSearchItem::BlockLeave(uint32_t, int32_t, const std::string&, const std::shared_ptr<FolderItem>&) {}

void KeltoSearchItem::ProcessFinished() {}

std::shared_ptr<KeltoProcessing> KeltoSearchItem::CloneForExternalsProcessing(const std::string&,
                                                                              const std::shared_ptr<FolderItem>&,
                                                                              const std::shared_ptr<KeltoItemsTree>&) {
    // The new search starts at depth 0 with all flags cleared and leaves this one's position
    // untouched.
    return std::make_shared<KeltoSearchItem>(mTargetTags, mCallback, mPrivData);
}

void KeltoSearchItem::ExternalsProcessingFinished() {}
