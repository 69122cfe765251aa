/*
 * Scripted parse events are sent to a binary project writer, and the file it produces is compared
 * byte by byte, or read back as events and compared by item. A stream has to begin with the file
 * header, close its blocks and then finish before the output is complete and can be read. The
 * expected bytes come from a separate builder, so the writer is not measured against itself.
 * Streams that break a rule must end in an exception and leave the output folder as it was. Cases
 * run in a loop get a writer of their own, so nothing carries over from one to the next.
 */
#include "writers/KeltoBinaryFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "WriterTestSupport.h"
#include "building/KeltoExportOptions.h"
#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "model/KeltoItem.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"
#include "platform/ProductVersion.h"
#include "platform/TextEncoding.h"
#include "readers/BinaryProjectFormat.h"
#include "support/BinaryProjectWriter.h"
#include "support/EventScript.h"
#include "support/TemporaryFolder.h"

using namespace WriterTests;

namespace {

namespace Format = BinaryProjectFormat;

class BinaryWriterTest : public ::testing::Test {
protected:
    // A script that starts like a reader of the input file would start it.
    EventScript script(std::string header = EventScript::SimulatedHeader()) const {
        EventScript events;
        // The input file passed here is also what the output's name comes from: App.rbp leads to a
        // temporary App.rbtemp.
        events.Header(std::move(header), input, KeltoExportOptions::FormatBinary);
        return events;
    }
    // The bytes of the file that the script gives.
    std::string written(const EventScript& events) {
        // The script has to end with Finish. Only then does the last output file hold everything
        // that was sent.
        events.SendTo(*writer, nullptr, std::make_shared<const KeltoHelper::ParseEnvironment>(TextEncoding::MacRoman()));
        return TemporaryFolder::Read(writer->LastOutputFile()->NativePath());
    }
    std::vector<std::string> writtenItems(const EventScript& events, const TextEncoding* readAs) {
        // Called for its effect only: the bytes are ignored and the file is parsed again instead.
        written(events);
        std::vector<std::string> items;
        // The encoding given here decides how the texts are labelled in the lines, so it belongs
        // to the reading and says nothing about how the file was written.
        for (const auto& line : ReadEvents(writer->LastOutputFile()->NativePath(), readAs)) {
            if (line.starts_with("ProcessItem")) items.push_back(line);
        }
        return items;
    }

    // The order of these members matters: each is initialised from those above it, and the folder,
    // being first, is destroyed last.
    TemporaryFolder folder;
    std::filesystem::path out = folder.MakeFolder("out");
    std::shared_ptr<FolderItem> input = FolderItem::FromPath(folder.Write("App.rbp", ""));
    std::shared_ptr<KeltoExportOptions> options = OptionsInto(out, TextEncoding::MacRoman());
    std::shared_ptr<KeltoBinaryFileWriter> writer = std::make_shared<KeltoBinaryFileWriter>(options);
};

TEST_F(BinaryWriterTest, ItemFileIsLaidOutAsTheFormatSays) {
    EventScript events = script();
    events.Block("pObj", 1).Text("Name", "Demo").Group("Cnst", 77).Text("name", "Hello").Int("flag", 64).EndGroup();
    events.EndBlock().Finish();
    const std::string bytes = written(events);
    // Group IDs are counted anew: the block is 1, 'Name' 2, the group 3.
    EXPECT_EQ(bytes, BinaryProjectWriter()
                         .BeginBlock("pObj", 1)
                         .Strn("Name", "Demo")
                         .BeginGroup("Cnst", 3).Strn("name", "Hello").Int("flag", 64).EndGroup()
                         .EndBlock()
                         .Bytes());
    // 20 bytes of file header, one block of 1024 and the 4 bytes of the end mark.
    EXPECT_EQ(bytes.size(), 1048u);
    // Offset 92 is the length field of 'name': 20 for the file header, 32 for the block header, 16
    // for the 'Name' item, 16 for the start of the group, then 8 for tag and type. The length
    // counts the 5 letters without the blanks that fill up to a multiple of four.
    EXPECT_EQ(bytes.substr(92, 12), std::string("\0\0\0\5Hello   ", 12));  // three pad blanks
}

TEST_F(BinaryWriterTest, BlocksArePaddedToWholeKilobytes) {
    // A text item takes 12 bytes plus its text, and padding needs 12 bytes of its own before its
    // first star. With 980 characters, 32 + 12 + 980 is exactly 1024 and no padding follows. With
    // 968, the 12 bytes left hold a padding item of length 0. With 972, only 8 are left, too few
    // for one, so the block grows to 2048 and the padding is 2048 - 1016 - 12 = 1020.
    struct Case {
        int textLength;  // -1: no item
        uint32_t blockLength;
        uint32_t paddingLength;  // of the padding item's bytes; -1: no padding item
    };
    // Header and items of 32 (empty), 1024, 1012 and 1016 bytes.
    const Case cases[] = {{-1, 1024, 980}, {980, 1024, UINT32_MAX}, {968, 1024, 0}, {972, 2048, 1020}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textLength);
        writer = std::make_shared<KeltoBinaryFileWriter>(options);
        EventScript events = script();
        events.Block("pObj", 1);
        if (c.textLength >= 0) events.Text("Bdat", std::string(static_cast<size_t>(c.textLength), 'x'));
        events.EndBlock().Finish();
        const std::string bytes = written(events);
        ASSERT_EQ(bytes.size(), 20 + c.blockLength + 4);
        EXPECT_EQ(BigEndian::ReadUInt32(bytes, 20 + Format::BlockLengthOffset), c.blockLength);
        // The lengths used are multiples of four, so no pad blanks come between the text and the
        // padding item.
        const auto itemsEnd = static_cast<size_t>(20 + 32 + (c.textLength < 0 ? 0 : Format::StrnItemLength(c.textLength)));
        if (c.paddingLength == UINT32_MAX) {
            EXPECT_EQ(itemsEnd, 20 + c.blockLength);
            continue;
        }
        EXPECT_EQ(bytes.substr(itemsEnd, 8), "PadnPadn");
        EXPECT_EQ(BigEndian::ReadUInt32(bytes, itemsEnd + 8), c.paddingLength);
        EXPECT_EQ(bytes.substr(itemsEnd + 12, c.paddingLength), std::string(c.paddingLength, '*'));
        EXPECT_EQ(bytes.substr(bytes.size() - 4), "EOF!");
    }
}

// Some megabytes of blocks reach the file in pieces: each block once, in order, then the end.
TEST_F(BinaryWriterTest, ManyBlocksReachTheFileEachOnceInOrder) {
    EventScript events = script();
    BinaryProjectWriter expected;
    for (int32_t block = 1; block <= 2500; ++block) {
        const std::string name = "Module" + std::to_string(block);
        // Name and flag both carry the block's number, so a block lost, doubled or out of place
        // changes the bytes. Each block fits in 1024 bytes, which makes 2500 * 1024 + 24 =
        // 2,560,024 in all.
        events.Block("pObj", block).Text("Name", name).Int("flag", block).EndBlock();
        expected.BeginBlock("pObj", block).Strn("Name", name).Int("flag", block).EndBlock();
    }
    events.Finish();
    const std::string bytes = written(events);
    EXPECT_EQ(bytes.size(), expected.Bytes().size());
    EXPECT_TRUE(bytes == expected.Bytes());  // not printed: megabytes
}

TEST_F(BinaryWriterTest, EncryptedBlockIsItsHeaderAndPayload) {
    EventScript events = script();
    // What follows the payload is dropped, groups too: their bytes would be read back as payload.
    events.Block("pEEx", 4, 1).Item(KeltoItem::TypeNcry, "pEEx", "0123456789").Text("Name", "dropped");
    events.Group("Meth", 9).Int("flag", 1).EndGroup().EndBlock();
    events.Block("pObj", 5).EndBlock().Finish();
    const std::string bytes = written(events);
    EXPECT_EQ(bytes.substr(20, 32), EventScript::BlockHeader("pEEx", 4, 1, 1024));
    // The payload follows the 32 byte header directly, with no tag, type or length before it. Its
    // 10 bytes are filled to 12 with zeros, where a text would get blanks.
    EXPECT_EQ(bytes.substr(52, 12), std::string("0123456789\0\0", 12));
    EXPECT_EQ(bytes.substr(64, 8), "PadnPadn");
    // The next block starts at 20 + 1024, which shows that the dropped items took no room.
    EXPECT_EQ(bytes.substr(1044, 8), "BlokpObj");
}

TEST_F(BinaryWriterTest, UTF8ProjectBlocksGainTheirMarks) {
    // The version is taken from the product's constant, so a new release does not break the
    // expectation.
    const std::string psiv =
        "ProcessItem 'Strn' 'PSIV' \"2008 (KeltoTools " + std::string(ProductVersion::ShortVersion) + ")\" enc=UTF-8";
    const std::string denc = "ProcessItem 'Int ' 'DEnc' 134217984 enc=nil";
    const std::string name = "ProcessItem 'Strn' 'Name' \"App\" enc=UTF-8";
    const std::string ownPSIV = "ProcessItem 'Strn' 'PSIV' \"mine\" enc=UTF-8";
    struct Case {
        const char* what;
        const TextEncoding* encoding;
        const char* tag;
        bool hasPSIV;
        std::vector<std::string> items;
    };
    // Only a 'Proj' block in UTF-8 gains the marks, and they come after its own items. A PSIV that
    // the project already has is kept and not written twice, while DEnc is still added.
    const Case cases[] = {
        {"UTF-8 project", TextEncoding::UTF8(), "Proj", false, {name, psiv, denc}},
        {"UTF-8 project with its own PSIV", TextEncoding::UTF8(), "Proj", true, {name, ownPSIV, denc}},
        {"UTF-8 item", TextEncoding::UTF8(), "pObj", false, {name}},
        {"Mac Roman project", TextEncoding::MacRoman(), "Proj", false, {name}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The writer shares this options object, so the encoding is set before the writer is made.
        options->encoding = c.encoding;
        writer = std::make_shared<KeltoBinaryFileWriter>(options);
        EventScript events = script();
        events.Block(c.tag, 1).Text("Name", "App");
        if (c.hasPSIV) events.Text("PSIV", "mine");
        events.EndBlock().Finish();
        // All cases are read back as UTF-8, which is why even the Mac Roman project's name is
        // expected with that label. "App" has the same bytes in both encodings.
        EXPECT_EQ(writtenItems(events, TextEncoding::UTF8()), c.items);
    }
}

TEST_F(BinaryWriterTest, BlockLeaveNamesTheWrittenTag) {
    // The includer turns a reference block into 'pExt' at its end when the external is plain.
    const KeltoDataRef header(EventScript::SimulatedHeader(), nullptr);
    // The writer is called directly here because the block is entered under one tag and left under
    // another.
    writer->ProcessHeader(&header, std::make_shared<KeltoParseResults>(), nullptr, input,
                          KeltoExportOptions::FormatBinary);
    bool encrypted = false;
    bool skip = false;
    const KeltoDataRef blockHeader(EventScript::BlockHeader("pEEx", 2), nullptr);
    writer->BlockEnter(RBTag::Code("pEEx"), 2, &blockHeader, nullptr, encrypted, skip);
    writer->BlockLeave(RBTag::Code("pExt"), 2, "", nullptr);
    // Without this call the output would not be complete, nor would it have its final name.
    writer->ProcessFinished();
    // Offset 24 is the tag in the first block's header: 20 bytes of file header, then 'Blok'. The
    // tag given on leaving must therefore replace the one the block was entered with.
    EXPECT_EQ(TemporaryFolder::Read(writer->LastOutputFile()->NativePath()).substr(24, 4), "pExt");
}

// Every refused stream ends with the writer's exception, and leaves the earlier output file as
// it was and nothing else in the output folder.
TEST_F(BinaryWriterTest, RefusedStreamsLeaveTheEarlierFileAlone) {
    // The header is now 24 bytes long, but the value stored at offset 16 still says 20.
    std::string lyingHeader = EventScript::SimulatedHeader() + "more";
    struct Case {
        const char* message;
        std::function<void(EventScript&)> events;
        std::string header = EventScript::SimulatedHeader();
    };
    // The scripts stop at the event that must be refused, with no Finish after it. Where the
    // script is empty, the file header alone has to cause the exception.
    const Case cases[] = {
        {"not a valid prj header", [](EventScript&) {}, "Blok" + EventScript::SimulatedHeader().substr(4)},
        {"block header must be at least 20 bytes long", [](EventScript&) {}, EventScript::SimulatedHeader().substr(0, 16)},
        {"block header's length must be equal to long value at ofs 16", [](EventScript&) {}, lyingHeader},
        {"block header must be at least 32 bytes long",
         [](EventScript& e) { e.BlockWithHeader("pObj", 1, EventScript::BlockHeader("pObj", 1).substr(0, 28)); }},
        {"block header must be 32 bytes long",
         [](EventScript& e) { e.BlockWithHeader("pObj", 1, EventScript::BlockHeader("pObj", 1) + "Name"); }},
        {"wrong type in block header",
         [](EventScript& e) { e.BlockWithHeader("pObj", 1, "Blak" + EventScript::BlockHeader("pObj", 1).substr(4)); }},
        {"wrong tag in block header", [](EventScript& e) { e.BlockWithHeader("pObj", 1, EventScript::BlockHeader("pVew", 1)); }},
        {"wrong id in block header", [](EventScript& e) { e.BlockWithHeader("pObj", 1, EventScript::BlockHeader("pObj", 2)); }},
        {"block header is not specifying encryption",
         [](EventScript& e) { e.Block("pObj", 1).Item(KeltoItem::TypeNcry, "pObj", "abcd"); }},
        {"encrypted block has unencrypted items", [](EventScript& e) { e.Block("pObj", 1, 1).Int("Cont", 1); }},
        {"encrypted block has unencrypted items", [](EventScript& e) { e.Block("pObj", 1, 1).Group("Meth", 3); }},
        {"len must be 4 for ints",
         [](EventScript& e) {
             // The first block is valid and complete, so this refusal comes when the writer has
             // already accepted output that must be thrown away.
             e.Block("pObj", 1).Text("Name", "A").EndBlock().Block("pObj", 2).Item(KeltoItem::TypeInt, "Cont", "abc");
         }},
        {"len must be 16 for rects", [](EventScript& e) { e.Block("pObj", 1).Item(KeltoItem::TypeRect, "bnds", "12345678"); }},
        {"Unknown value type Padn passed with tag Padn",
         [](EventScript& e) { e.Block("pObj", 1).Item(KeltoItem::TypePadn, "Padn", "****"); }},
        {"GroupLeave without GroupEnter", [](EventScript& e) { e.Block("pObj", 1).EndGroupAs("Meth", 3); }},
        {"ProcessItem outside a block", [](EventScript& e) { e.Int("Cont", 1); }},
    };
    const auto earlier = folder.Write("out/App.rbp", "the earlier file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        {
            // This writer ends with the inner scope, so its clean-up is over before the folder is
            // checked. The next case then starts from the same single file.
            auto failing = std::make_shared<KeltoBinaryFileWriter>(options);
            EventScript events = script(c.header);
            c.events(events);
            try {
                events.SendTo(*failing);
                ADD_FAILURE() << "no exception";
            } catch (const KeltoException& error) {
                EXPECT_EQ(error.Msg(), c.message);
                EXPECT_EQ(error.Where(), "KeltoBinaryFileWriter");
            }
        }
        EXPECT_EQ(TemporaryFolder::Read(earlier), "the earlier file");
        EXPECT_EQ(Entries(out), std::vector<std::string>{"App.rbp"});
    }
}

TEST_F(BinaryWriterTest, StreamWithoutBlocksHasNoFinalName) {
    EventScript events = script();
    events.Finish();
    try {
        written(events);
        ADD_FAILURE() << "no exception";
    } catch (const KeltoException& error) {
        EXPECT_EQ(error.Msg(), "Can't determine proper file extension");
        // The exception carries the very file object the writer reports as its last output, so a
        // caller can find the data under its temporary name.
        EXPECT_EQ(error.File(), writer->LastOutputFile());
    }
    // The complete output keeps its temporary name.
    EXPECT_EQ(Entries(out), std::vector<std::string>{"App.rbtemp"});
    // Unlike a refused stream, this one was written to its end, 20 bytes of header and the 4 byte
    // end mark, and only the naming failed. The output is therefore kept.
    EXPECT_EQ(TemporaryFolder::Read(out / "App.rbtemp"), EventScript::SimulatedHeader() + "EOF!");
}

}  // namespace
