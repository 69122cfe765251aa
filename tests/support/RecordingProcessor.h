#pragma once
// A processor for tests: it writes each parse event as one line of text, so that readers and the
// tree replay can be tested by comparing event lists, and it checks the stream against the order
// rules of the parse-event contract as the events arrive.
//
// Lines (tags in single quotes, texts in double quotes, clones' events indented two blanks per
// level, directly after the CloneForExternalsProcessing line that made the clone):
//   ProcessHeader format=1 file="Main.rbp" header=$52624246...   (file=nil without a file)
//   BlockEnter 'Proj' id=1 encrypted=0 header=$426C6F6B... payload=12   (payload byte count or nil)
//   GroupEnter 'PDef' id=3            GroupLeave 'PDef' id=3
//   ProcessItem 'Strn' 'Name' "Main" enc=UTF-8
//   ProcessItem 'Int ' 'Size' 42 enc=nil      ('Rect' as 10,20,300,200; others as $ and hex; nil)
//   BlockLeave 'Proj' id=1 name="" file=nil
//   CloneForExternalsProcessing name="Ext" file="Ext.rbo" tree=nil    (tree=given)
//   ExternalsProcessingFinished
//   ProcessFinished
// The header part and the enc part are left out when the options say so, for comparing streams
// of formats that store headers or encodings differently.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "events/KeltoParseResults.h"
#include "events/KeltoProcessing.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "parsing/KeltoProcessingHelper.h"

class RecordingProcessor : public KeltoProcessing, public KeltoProcessingHelper {
public:
    struct Options {
        bool headers = true;     // record the header bytes of ProcessHeader and BlockEnter
        bool encodings = true;   // record the encoding of ProcessItem
        bool treeReplay = false; // check by the tree replay's rule: a block is entered whenever BlockEnter answers True
    };
    // How BlockEnter answers for a tag; the default enters every block and leaves both flags.
    struct BlockAnswer {
        bool enter = true;
        bool skip = false;
        bool clearEncrypted = false;
    };

    RecordingProcessor() : RecordingProcessor(Options{}) {}
    explicit RecordingProcessor(Options options);

    void AnswerBlock(uint32_t tag, BlockAnswer answer) { mAnswers[tag] = answer; }

    // The lines of this processor's stream and of all its clones' streams, in order of arrival.
    const std::vector<std::string>& Lines() const { return mLog->lines; }
    // Broken order rules found so far, across clones ("<event>: <rule>"); also a stream that has
    // not ended yet or a clone's stream that never did.
    std::vector<std::string> Violations() const;

    // What ProcessHeader received (nullptr before it).
    const std::shared_ptr<KeltoParseResults>& Results() const { return mResults; }
    const std::shared_ptr<const KeltoHelper::ParseEnvironment>& Environment() const { return mEnvironment; }
    // The clones handed out, in order.
    const std::vector<std::shared_ptr<RecordingProcessor>>& Clones() const { return mClones; }

    // The four characters of a tag in single quotes, or $ and eight hex digits when they are not
    // printable ASCII.
    static std::string TagText(uint32_t tag);

    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override;
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override;
    void GroupEnter(uint32_t tag, int32_t groupID) override;
    void GroupLeave(uint32_t tag, int32_t groupID) override;
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override;
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override;
    void ProcessFinished() override;
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& tree) override;
    void ExternalsProcessingFinished() override;

protected:
    std::string ClassName() const override { return "RecordingProcessor"; }

private:
    struct Log {
        std::vector<std::string> lines;
        std::vector<std::string> violations;
    };
    // What may follow a BlockEnter until its BlockLeave.
    enum class BlockContent { None, Entered, WholeItem, Nothing };
    struct OpenGroup {
        uint32_t tag;
        int32_t id;
    };

    RecordingProcessor(Options options, std::shared_ptr<Log> log, std::string indent, bool isClone,
                       std::map<uint32_t, BlockAnswer> answers);

    void record(const std::string& line);
    // The order checks common to every event but ProcessHeader.
    void expectInStream(const std::string& event);
    void violation(const std::string& event, const std::string& rule);
    bool cloneStreamOpen() const;
    std::string valueText(int32_t itemType, const KeltoDataRef* data) const;

    Options mOptions;
    std::shared_ptr<Log> mLog;
    std::string mIndent;
    bool mIsClone;
    std::map<uint32_t, BlockAnswer> mAnswers;

    std::shared_ptr<KeltoParseResults> mResults;
    std::shared_ptr<const KeltoHelper::ParseEnvironment> mEnvironment;
    std::vector<std::shared_ptr<RecordingProcessor>> mClones;

    bool mHeaderSeen = false;
    bool mFinished = false;
    bool mExternalsFinished = false;
    BlockContent mBlock = BlockContent::None;
    uint32_t mBlockTag = 0;
    int32_t mBlockID = 0;
    int mWholeItems = 0;
    uint32_t mWholeItemType = 0;
    std::vector<OpenGroup> mGroups;
};
