// The test support's recording processor: the lines it writes and the order rules of the parse-event
// contract it checks, on hand-made event streams. The library's sources and sinks are tested with it
// in their own suites.

#include "support/RecordingProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/KeltoDataRef.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// Block and item types go to item() as signed integers, while tag_() yields unsigned tags, hence
// the casts. The blank in 'Int ' belongs to the tag, which has four characters.
constexpr auto Strn = static_cast<int32_t>(RBTag::Code("Strn"));
constexpr auto Int = static_cast<int32_t>(RBTag::Code("Int "));
constexpr auto Blok = static_cast<int32_t>(RBTag::Code("Blok"));
constexpr auto Ncry = static_cast<int32_t>(RBTag::Code("Ncry"));

// A hand-made stream source: sends the events of a project to a processor, as a reader would.
struct Events {
    // Held by reference, so the processor must outlive this object; in the tests it is a local
    // declared before it, or a clone kept by a shared pointer.
    KeltoProcessing& to;

    void header() {
        // The s suffix keeps the zero bytes: as a plain C string the header would end after four
        // bytes instead of eight.
        const KeltoDataRef header("\x52\x62\x42\x46\0\0\0\x01"s, nullptr);
        to.ProcessHeader(&header, std::make_shared<KeltoParseResults>(),
                         std::make_shared<KeltoHelper::ParseEnvironment>(TextEncoding::UTF8()),
                         FolderItem::FromPath("/nowhere/Main.rbp"), 1);
    }
    // The array reference admits only literals of four characters plus the closing zero, so a tag
    // of the wrong length does not compile.
    bool enter(const char (&tag)[5], int32_t id, bool encrypted = false) {
        // The processor may change both flags, but this helper drops them and hands back only the
        // return value. A test that needs the flags calls BlockEnter itself, as the last test here
        // does.
        bool isEncrypted = encrypted, skip = false;
        // Seven bytes long, which is the "payload=7" in the expected lines.
        const KeltoDataRef payload("payload"s, nullptr);
        return to.BlockEnter(tag_(tag), id, nullptr, &payload, isEncrypted, skip);
    }
    void leave(const char (&tag)[5], int32_t id, const std::string& name = "") { to.BlockLeave(tag_(tag), id, name, nullptr); }
    void item(int32_t type, const char (&tag)[5], const std::shared_ptr<KeltoDataRef>& value,
              const TextEncoding* encoding = nullptr) {
        to.ProcessItem(type, tag_(tag), value.get(), encoding);
    }
    void group(const char (&tag)[5], int32_t id, bool enter = true) {
        // One helper serves both ends of a group: the third argument false sends the leave event,
        // which must carry the tag and id of the group opened last.
        enter ? to.GroupEnter(tag_(tag), id) : to.GroupLeave(tag_(tag), id);
    }
    // Takes the four characters without the closing zero of the literal.
    static uint32_t tag_(const char (&tag)[5]) { return RBTag::ToUInt32(std::string_view(tag, 4)); }
};

// One stream takes blocks through each way they can go: 'Proj' is entered, 'pUIs' skipped, 'pObj'
// and the encrypted 'pExt' sent whole. The recorded lines must match in text and order, and no
// rule may count as broken.
TEST(RecordingProcessorTest, WellFormedStreamIsRecordedLineByLine) {
    RecordingProcessor recorder(RecordingProcessor::Options{.headers = false});
    // The answers must be set before the blocks arrive, since BlockEnter returns them. 'Proj' and
    // 'pExt' have none, so the recorder's defaults decide for them.
    recorder.AnswerBlock(RBTag::Code("pUIs"), {.enter = false, .skip = true});
    recorder.AnswerBlock(RBTag::Code("pObj"), {.enter = false});
    Events events{recorder};

    events.header();
    events.enter("Proj", 1);
    events.group("PDef", 7);
    events.item(Strn, "Name", std::make_shared<KeltoDataRef>("Main"s, nullptr), TextEncoding::UTF8());
    events.item(Int, "Size", std::make_shared<KeltoDataRef>(int32_t{42}));
    events.group("PDef", 7, false);
    events.leave("Proj", 1);
    events.enter("pUIs", 2);  // skipped: nothing comes between enter and leave
    events.leave("pUIs", 2);
    events.enter("pObj", 3);  // neither entered nor skipped: sent whole
    events.item(Blok, "pObj", std::make_shared<KeltoDataRef>("\x01\x02"s, nullptr));
    events.leave("pObj", 3);
    events.enter("pExt", 4, true);  // encrypted, left set: sent whole as 'Ncry'
    events.item(Ncry, "pExt", std::make_shared<KeltoDataRef>("\xAB"s, nullptr));
    // The clone is asked for while block 'pExt' is open but outside any group, which the contract
    // allows. From here until the clone's ExternalsProcessingFinished the main stream has to wait.
    const auto clone = recorder.CloneForExternalsProcessing("Ext", FolderItem::FromPath("/nowhere/Ext.rbo"), nullptr);
    Events external{*clone};
    // The clone receives a stream of its own and so needs its own header. Its lines land in the
    // parent's record, indented by two blanks, at the place where they were sent.
    external.header();
    external.enter("pObj", 5);  // the clone enters what its parent sent whole
    external.leave("pObj", 5, "Ext");
    // The order matters: first the clone's stream ends, then the clone is told that the externals
    // are done. Swapped, or with the second call left out, it would be a violation, as the table
    // in the next test shows.
    clone->ProcessFinished();
    clone->ExternalsProcessingFinished();
    // Sent directly because the leave() helper passes no file, and here the recorded line has to
    // name "Ext.rbo".
    recorder.BlockLeave(RBTag::Code("pExt"), 4, "", FolderItem::FromPath("/nowhere/Ext.rbo"));
    recorder.ProcessFinished();

    EXPECT_EQ(recorder.Lines(), (Lines{
                                    "ProcessHeader format=1 file=\"Main.rbp\"",
                                    "BlockEnter 'Proj' id=1 encrypted=0 payload=7",
                                    "GroupEnter 'PDef' id=7",
                                    "ProcessItem 'Strn' 'Name' \"Main\" enc=UTF-8",
                                    "ProcessItem 'Int ' 'Size' 42 enc=nil",
                                    "GroupLeave 'PDef' id=7",
                                    "BlockLeave 'Proj' id=1 name=\"\" file=nil",
                                    "BlockEnter 'pUIs' id=2 encrypted=0 payload=7",
                                    "BlockLeave 'pUIs' id=2 name=\"\" file=nil",
                                    "BlockEnter 'pObj' id=3 encrypted=0 payload=7",
                                    "ProcessItem 'Blok' 'pObj' $0102 enc=nil",
                                    "BlockLeave 'pObj' id=3 name=\"\" file=nil",
                                    "BlockEnter 'pExt' id=4 encrypted=1 payload=7",
                                    "ProcessItem 'Ncry' 'pExt' $AB enc=nil",
                                    "CloneForExternalsProcessing name=\"Ext\" file=\"Ext.rbo\" tree=nil",
                                    "  ProcessHeader format=1 file=\"Main.rbp\"",
                                    "  BlockEnter 'pObj' id=5 encrypted=0 payload=7",
                                    "  BlockLeave 'pObj' id=5 name=\"Ext\" file=nil",
                                    "  ProcessFinished",
                                    "  ExternalsProcessingFinished",
                                    "BlockLeave 'pExt' id=4 name=\"\" file=\"Ext.rbo\"",
                                    "ProcessFinished",
                                }));
    // Comparing with an empty list, instead of asking for its size, prints the violations when the
    // test fails.
    EXPECT_EQ(recorder.Violations(), Lines{});
    ASSERT_NE(recorder.Results(), nullptr);
    EXPECT_EQ(recorder.Environment()->CurrentEncoding(), TextEncoding::UTF8());
}

// Each case sends a short stream that breaks an order rule and names the report expected for it:
// the event at fault, then the rule. Streams that should fail inside a block or group first open
// it correctly, so that the fault comes from the last event.
TEST(RecordingProcessorTest, BrokenOrderRulesAreReported) {
    // The cases that send items capture this by reference, so it has to stand before the table and
    // live as long as the loop that runs the cases.
    const auto str = [] { return std::make_shared<KeltoDataRef>("x"s, nullptr); };
    const struct {
        const char* name;
        std::function<void(Events&)> send;
        std::string violation;
    } cases[] = {
        {"event before header", [](Events& e) { e.enter("Proj", 1); }, "BlockEnter: before ProcessHeader"},
        {"second header", [](Events& e) { e.header(); e.header(); }, "ProcessHeader: more than once"},
        {"nested blocks", [](Events& e) { e.header(); e.enter("Proj", 1); e.enter("pObj", 2); },
         "BlockEnter: inside block 'Proj' (blocks never nest)"},
        {"leave of another block", [](Events& e) { e.header(); e.enter("Proj", 1); e.leave("Proj", 2); },
         "BlockLeave: does not match the open block 'Proj' id=1"},
        {"item outside a block", [&](Events& e) { e.header(); e.item(Strn, "Name", str()); }, "ProcessItem: outside a block"},
        {"group outside a block", [](Events& e) { e.header(); e.group("PDef", 1); }, "GroupEnter: outside an entered block"},
        {"crossed groups", [](Events& e) { e.header(); e.enter("Proj", 1); e.group("PDef", 1); e.group("Cnst", 2);
                                           // 'Cnst' was opened last and is still open, so leaving
                                           // 'PDef' here crosses the two; groups close in the
                                           // reverse of the order they were opened in.
                                           e.group("PDef", 1, false); },
         "GroupLeave: does not match the open group 'Cnst' id=2"},
        {"block left with an open group", [](Events& e) { e.header(); e.enter("Proj", 1); e.group("PDef", 1); e.leave("Proj", 1); },
         "BlockLeave: group 'PDef' is still open"},
        {"finished inside a block", [](Events& e) { e.header(); e.enter("Proj", 1); e.to.ProcessFinished(); },
         "ProcessFinished: block 'Proj' is still open"},
        {"event after finished", [](Events& e) { e.header(); e.to.ProcessFinished(); e.enter("Proj", 1); },
         "BlockEnter: after ProcessFinished"},
        {"stream never finished", [](Events& e) { e.header(); }, "end: no ProcessFinished yet"},
        {"content of a skipped block", [&](Events& e) { e.header(); e.enter("pUIs", 1); e.item(Strn, "Name", str()); },
         "ProcessItem: in a block that was neither entered nor sent whole"},
        {"group in a block sent whole", [](Events& e) { e.header(); e.enter("pObj", 1); e.group("PDef", 1); },
         "GroupEnter: outside an entered block"},
        {"two whole-block items", [&](Events& e) { e.header(); e.enter("pObj", 1); e.item(Blok, "pObj", str());
                                                   // The first 'Blok' item already carried the whole
                                                   // block, so a second one has nothing left to stand
                                                   // for.
                                                   e.item(Blok, "pObj", str()); },
         "ProcessItem: more than one item for a block that was not entered"},
        {"encrypted block sent as 'Blok'", [&](Events& e) { e.header(); e.enter("Proj", 1, true); e.item(Blok, "Proj", str()); },
         "ProcessItem: a block that was not entered comes whole as 'Ncry'"},
        {"clone inside a group", [](Events& e) { e.header(); e.enter("Proj", 1); e.group("PDef", 1);
                                                 // Group 'PDef' is still open at this point. Within
                                                 // the block alone the call would be fine, as the
                                                 // first test shows.
                                                 e.to.CloneForExternalsProcessing("Ext", nullptr, nullptr); },
         "CloneForExternalsProcessing: inside a group"},
        {"main stream goes on before the clone ended", [](Events& e) {
             e.header();
             // The clone's own stream ends, but ExternalsProcessingFinished is left out, so for
             // the recorder the clone still holds the turn when the main stream goes on.
             e.to.CloneForExternalsProcessing("Ext", nullptr, nullptr)->ProcessFinished();
             e.to.ProcessFinished(); },
         "ProcessFinished: before the clone's stream ended with ExternalsProcessingFinished"},
        {"clone told of its end before its stream ended", [](Events& e) {
             e.header();
             // The report comes from the clone, hence the two blanks at the start of the expected
             // text, yet it is found through the parent's Violations().
             e.to.CloneForExternalsProcessing("Ext", nullptr, nullptr)->ExternalsProcessingFinished(); },
         "  ExternalsProcessingFinished: before the clone's ProcessFinished"},
        {"externals finished on the main stream", [](Events& e) { e.header(); e.to.ExternalsProcessingFinished(); },
         "ExternalsProcessingFinished: sent to a processor that is no clone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case, since open blocks, open groups and earlier reports would
        // otherwise carry over into the next one.
        RecordingProcessor recorder;
        // Needed by the cases on skipped blocks and blocks sent whole: with 'pUIs' or 'pObj'
        // entered, their items and groups would be in order and nothing would be reported.
        recorder.AnswerBlock(RBTag::Code("pUIs"), {.enter = false, .skip = true});
        recorder.AnswerBlock(RBTag::Code("pObj"), {.enter = false});
        Events events{recorder};
        c.send(events);
        // Kept in a local so that both iterators and the printed text come from the same list.
        const Lines violations = recorder.Violations();
        // Looks for the expected report among all of them instead of comparing the list, because a
        // stream that breaks off early can break further rules, such as the missing
        // ProcessFinished.
        EXPECT_NE(std::find(violations.begin(), violations.end(), c.violation), violations.end())
            << ::testing::PrintToString(violations);
    }
}

TEST(RecordingProcessorTest, TreeReplayEntersEncryptedBlocksItIsAskedToEnter) {
    RecordingProcessor recorder(RecordingProcessor::Options{.treeReplay = true});
    Events events{recorder};
    events.header();
    // Encrypted, and no answer is set for 'pObj', so the recorder's default answer applies under
    // the treeReplay option.
    events.enter("pObj", 1, true);
    events.item(Ncry, "pObj", std::make_shared<KeltoDataRef>("\xAB"s, nullptr));
    // A second item in the same block passes only because the block counts as entered; a block
    // sent whole may have just one.
    events.item(Strn, "Name", std::make_shared<KeltoDataRef>("Secret"s, nullptr));
    events.leave("pObj", 1);
    recorder.ProcessFinished();
    EXPECT_EQ(recorder.Violations(), Lines{});
}

TEST(RecordingProcessorTest, ProcessorThatClearsEncryptionGetsThePayloadAsItems) {
    RecordingProcessor recorder;
    // With clearEncrypted the recorder resets the flag passed to BlockEnter, which tells the
    // source to send the decrypted content as single events instead of one 'Ncry' item.
    recorder.AnswerBlock(RBTag::Code("pObj"), {.clearEncrypted = true});
    bool isEncrypted = true, skip = false;
    Events events{recorder};
    events.header();
    // Called without the enter() helper, which would hide what became of the two flags.
    EXPECT_TRUE(recorder.BlockEnter(RBTag::Code("pObj"), 1, nullptr, nullptr, isEncrypted, skip));
    EXPECT_FALSE(isEncrypted);
    EXPECT_FALSE(skip);
    // Groups are allowed only in an entered block, so a clean record here also shows that the
    // recorder's own bookkeeping took the block as entered.
    events.group("PDef", 2);
    events.group("PDef", 2, false);
    events.leave("pObj", 1);
    recorder.ProcessFinished();
    EXPECT_EQ(recorder.Violations(), Lines{});
}

}  // namespace
