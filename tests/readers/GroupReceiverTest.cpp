// Every reader sends a group's contents to the GroupReceiver of the processor that got the group's
// start: a processor that names the one behind it there sees only what stands outside groups and
// the outermost groups' starts and ends, while the one behind it gets the whole stream as before.
// Every reader sends an entered block's contents to the BlockReceiver alike.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "events/KeltoParseResults.h"
#include "events/KeltoProcessing.h"
#include "platform/FolderItem.h"
#include "readers/KeltoFileReader.h"
#include "support/BinaryProjectWriter.h"
#include "support/RecordingProcessor.h"
#include "support/TemporaryFolder.h"
#include "support/TextProjectLines.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;
namespace T = TextProjectLines;

namespace {

// Recordings are compared line by line as plain text, so the recorders here share one set of
// options. With headers off, lines leave out the raw header bytes.
constexpr RecordingProcessor::Options kPlain{.headers = false, .encodings = false};

// Passes every event on to `next`, recording those it gets itself in `own`; the contents of its
// groups it leaves to `next`, and those of its blocks too when passesBlocks.
class PassingOn : public KeltoProcessing {
public:
    void ProcessItem(int32_t itemType, uint32_t tag, const KeltoDataRef* data, const TextEncoding* encoding) override {
        own->ProcessItem(itemType, tag, data, encoding);
        next->ProcessItem(itemType, tag, data, encoding);
    }
    bool BlockEnter(uint32_t tag, int32_t blockID, const KeltoDataRef* header, const KeltoDataRef* payload,
                    bool& isEncrypted, bool& skipBlock) override {
        // The recorder `own` gets copies of the two flags, so whatever it writes to them stays
        // here. With the reader's own references, its answer could change what `next` sees and how
        // the reader treats the block.
        bool ownEncrypted = isEncrypted;
        bool ownSkip = skipBlock;
        own->BlockEnter(tag, blockID, header, payload, ownEncrypted, ownSkip);
        // Only the answer of `next` reaches the reader, as the return value and through the two
        // references, so the block is treated as if it were parsed straight into `next`.
        return next->BlockEnter(tag, blockID, header, payload, isEncrypted, skipBlock);
    }
    void GroupEnter(uint32_t tag, int32_t groupID) override {
        own->GroupEnter(tag, groupID);
        // An outermost group's start reaches `next` only through this call, since the receiver
        // takes over after it. Without it `next` would get contents that belong to no group.
        next->GroupEnter(tag, groupID);
    }
    void GroupLeave(uint32_t tag, int32_t groupID) override {
        own->GroupLeave(tag, groupID);
        next->GroupLeave(tag, groupID);
    }
    // Asks `next` for its receiver instead of returning `next` itself, so a chain of such
    // processors resolves to the one that wants the contents.
    KeltoProcessing& GroupReceiver() override { return next->GroupReceiver(); }
    // Returning *this keeps a block's contents coming here, apart from what lies in its groups.
    // With passesBlocks set, everything between BlockEnter and BlockLeave goes to the receiver of
    // `next`, and PassingOn sees neither items nor groups.
    KeltoProcessing& BlockReceiver() override { return passesBlocks ? next->BlockReceiver() : *this; }
    void ProcessHeader(const KeltoDataRef* header, const std::shared_ptr<KeltoParseResults>& results,
                       const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment,
                       const std::shared_ptr<FolderItem>& file, int32_t format) override {
        own->ProcessHeader(header, results, environment, file, format);
        next->ProcessHeader(header, results, environment, file, format);
    }
    void BlockLeave(uint32_t tag, int32_t blockID, const std::string& name,
                    const std::shared_ptr<FolderItem>& file) override {
        own->BlockLeave(tag, blockID, name, file);
        // The end of a block comes to PassingOn even when its contents went elsewhere, so `next`
        // depends on this call to get it.
        next->BlockLeave(tag, blockID, name, file);
    }
    void ProcessFinished() override {
        own->ProcessFinished();
        next->ProcessFinished();
    }
    std::shared_ptr<KeltoProcessing> CloneForExternalsProcessing(const std::string& name,
                                                                 const std::shared_ptr<FolderItem>& file,
                                                                 const std::shared_ptr<KeltoItemsTree>& tree) override {
        // The answer comes from `next` alone; PassingOn does not put itself in front of the
        // processor used for an external file.
        return next->CloneForExternalsProcessing(name, file, tree);
    }
    void ExternalsProcessingFinished() override { next->ExternalsProcessingFinished(); }

    bool passesBlocks = false;
    std::shared_ptr<RecordingProcessor> own = std::make_shared<RecordingProcessor>(kPlain);
    std::shared_ptr<RecordingProcessor> next = std::make_shared<RecordingProcessor>(kPlain);
};

// The lines outside groups and the starts and ends of the outermost groups.
Lines outsideGroups(const Lines& lines) {
    Lines outside;
    int depth = 0;
    for (const auto& line : lines) {
        const bool enter = line.starts_with("GroupEnter");
        const bool leave = line.starts_with("GroupLeave");
        // A leave lowers the depth before the test and an enter raises it after, so both lines of
        // an outermost group are kept. For Meth holding Prms, the depth tested is 0 at the start
        // of Meth, 1 at the start and end of Prms, and 0 at the end of Meth.
        depth -= leave ? 1 : 0;
        if (depth == 0) {
            outside.push_back(line);
        }
        depth += enter ? 1 : 0;
    }
    return outside;
}

// The lines outside blocks: the header, each block's start and end, the end.
Lines outsideBlocks(const Lines& lines) {
    Lines outside;
    bool inBlock = false;
    for (const auto& line : lines) {
        // One flag is enough, as no block of the forms lies within another. Clearing it before the
        // test keeps the BlockLeave line, and setting it after the test keeps the BlockEnter line.
        inBlock = inBlock && !line.starts_with("BlockLeave");
        if (!inBlock) {
            outside.push_back(line);
        }
        inBlock = inBlock || line.starts_with("BlockEnter");
    }
    return outside;
}

void parse(const std::shared_ptr<FolderItem>& file, const std::shared_ptr<KeltoProcessing>& processor) {
    KeltoFileReader reader;
    // ASSERT_TRUE returns from this helper only, which is why the helper must be void; the calling
    // test goes on and compares what was recorded.
    ASSERT_TRUE(reader.Open(file));
    reader.Parse(processor, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr, nullptr);
}

// Parses each form (a file name and its bytes) straight into a recorder and through PassingOn:
// the recorder behind PassingOn gets every line, PassingOn itself only those `outside` keeps.
// Answers how many lines PassingOn got, form by form.
std::vector<size_t> expectPassedOn(const std::vector<std::pair<std::string, std::string>>& forms, bool passesBlocks,
                                   Lines (*outside)(const Lines&)) {
    TemporaryFolder folder;
    std::vector<size_t> ownLines;
    for (const auto& [name, bytes] : forms) {
        SCOPED_TRACE(name);
        const auto file = FolderItem::FromPath(folder.Write(name, bytes));
        const auto direct = std::make_shared<RecordingProcessor>(kPlain);
        // The direct recording is the reference, so no form needs a written list of events: the
        // same file is parsed twice with only the processor changed.
        parse(file, direct);
        const auto passing = std::make_shared<PassingOn>();
        passing->passesBlocks = passesBlocks;
        parse(file, passing);

        EXPECT_EQ(passing->next->Lines(), direct->Lines());
        EXPECT_EQ(passing->own->Lines(), outside(direct->Lines()));
        // Without this check, a form with nothing for `outside` to drop would satisfy the two
        // comparisons above and prove nothing about the receivers.
        EXPECT_LT(passing->own->Lines().size(), direct->Lines().size());
        // PassingOn misses the contents but still gets each start with its end, so its own
        // sequence must count as well formed too.
        EXPECT_THAT(passing->own->Violations(), IsEmpty());
        EXPECT_THAT(passing->next->Violations(), IsEmpty());
        ownLines.push_back(passing->own->Lines().size());
    }
    return ownLines;
}

// For the binary form PassingOn keeps 8 of 13 lines: the header, the block's start, Name, the
// start and end of Meth, Cont 6, the block's end and ProcessFinished. Prms shows that the start
// and end of a nested group go past it as well.
TEST(GroupReceiverTest, GroupContentsGoPastAProcessorThatOnlyPassesThemOn) {
    const std::string binary = BinaryProjectWriter()
                                   .BeginBlock("pObj", 1)
                                   .Strn("Name", "M")
                                   .BeginGroup("Meth", 2)
                                   .Strn("Name", "in")
                                   .BeginGroup("Prms", 3)
                                   .Int("Cont", 4)
                                   .EndGroup()
                                   .Int("Cont", 5)
                                   .EndGroup()
                                   .Int("Cont", 6)
                                   .EndBlock()
                                   .Bytes();
    const std::string text = T::File(T::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"},
                                     {T::FileHeader(), T::BlockStart("pObj", 1), " Name/S: M", " Meth/G: 2",
                                      "  Name/S: in", "  Prms/G: 3", "   Cont/N: 4", "  Prms/g: 3", "  Cont/N: 5",
                                      " Meth/g: 2", " Cont/N: 6", "pObj/b: ", T::End()});
    // ConstantInstance inside Constant gives this form its nested group, as Prms inside Meth does
    // in the other two.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<RBProject version=\"5.5\">\n<block type=\"Module\" ID=\"1\">\n"
        " <ObjName>M</ObjName>\n"
        " <Constant>\n  <ItemName>k</ItemName>\n"
        "  <ConstantInstance>\n   <ItemPlatform>0</ItemPlatform>\n  </ConstantInstance>\n"
        "  <ItemFlags>64</ItemFlags>\n </Constant>\n"
        " <PropertyVal Name=\"Title\">Untitled</PropertyVal>\n"
        " <Property Flags=\"2\">Count As Integer</Property>\n"
        "</block>\n</RBProject>\n";

    // The counts are dropped, since the XML form holds other items than the other two.
    expectPassedOn({{"Demo.rbp", binary}, {"Demo.rbvx", text}, {"Demo.xml", xml}}, false, outsideGroups);
}

// Two blocks show that the reader comes back to PassingOn: the end of block 1 and the start of
// block 7 must both reach it after the contents of block 1 went past. For the binary form 6 of 12
// lines remain.
TEST(GroupReceiverTest, BlockContentsGoPastAProcessorThatOnlyPassesThemOn) {
    const std::string binary = BinaryProjectWriter()
                                   .BeginBlock("pObj", 1)
                                   .Strn("Name", "M")
                                   .BeginGroup("Meth", 2)
                                   .Int("Cont", 4)
                                   .EndGroup()
                                   .Int("Cont", 6)
                                   .EndBlock()
                                   .BeginBlock("pObj", 7)
                                   .Strn("Name", "N")
                                   .EndBlock()
                                   .Bytes();
    const std::string text =
        T::File(T::ProjectIdentifier(), {"##OrigFileName:Demo.rbp"},
                {T::FileHeader(), T::BlockStart("pObj", 1), " Name/S: M", " Meth/G: 2", "  Cont/N: 4", " Meth/g: 2",
                 " Cont/N: 6", "pObj/b: ", T::BlockStart("pObj", 7), " Name/S: N", "pObj/b: ", T::End()});
    const std::string xml = "<?xml version=\"1.0\"?>\n<RBProject version=\"5.5\">\n<block type=\"Module\" ID=\"1\">\n"
                            " <ObjName>M</ObjName>\n"
                            " <Constant>\n  <ItemName>k</ItemName>\n  <ItemFlags>64</ItemFlags>\n </Constant>\n"
                            " <PropertyVal Name=\"Title\">Untitled</PropertyVal>\n"
                            "</block>\n<block type=\"Module\" ID=\"7\">\n <ObjName>N</ObjName>\n</block>\n</RBProject>\n";

    // The header, two blocks' start and end, the end.
    EXPECT_THAT(expectPassedOn({{"Demo.rbp", binary}, {"Demo.rbvx", text}, {"Demo.xml", xml}}, true, outsideBlocks),
                ElementsAre(6U, 6U, 6U));
}

}  // namespace
