// A disk that runs full while a project is written: each writer fails with its own exception,
// naming the file and the system's reason; the earlier file stays byte for byte, and nothing is
// left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "building/KeltoExportOptions.h"
#include "core/KeltoException.h"
#include "events/KeltoParseResults.h"
#include "model/KeltoHelperParseEnvironment.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"
#include "readers/KeltoBinaryFileReader.h"
#include "readers/KeltoSupport.h"
#include "support/BinaryProjectWriter.h"
#include "support/SmallDisk.h"
#include "support/TemporaryFolder.h"
#include "writers/KeltoWriters.h"

namespace fs = std::filesystem;

namespace {

// A project far larger than the disk and than any stream buffer.
std::string largeProject() {
    // Block IDs 1 and 2 are taken here, so the constants' group IDs start at 3 and run to 202
    // without meeting them.
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1).Strn("Name", "Main").EndBlock();
    writer.BeginBlock("pObj", 2).Strn("Name", "Module1");
    for (int i = 0; i < 200; ++i) {
        // 200 constants of 1000 characters each come to at least 200,000 bytes of text, about
        // three times the 65,536 bytes the disk offers.
        writer.BeginGroup("Cnst", 3 + i).Strn("name", "k" + std::to_string(i)).Strn("defn", std::string(1000, 'a')).EndGroup();
    }
    return writer.EndBlock().Bytes();
}

class FullDiskTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(FullDiskTest, TheWriterFailsNamingTheFileAndTheReasonAndKeepsTheEarlierFile) {
    KeltoWriters::RegisterWriters();
    TemporaryFolder folder;
    const fs::path input = folder.Write("in/Main.rbp", largeProject());
    const fs::path out = folder.MakeFolder("out");
    const std::string extension = GetParam() == KeltoExportOptions::FormatBinary ? ".rbp"
                                  : GetParam() == KeltoExportOptions::FormatXML  ? ".xml"
                                                                                 : ".rbvx";
    // Declared after the folder, so it is destroyed before the folder is. It also stands before
    // the earlier file is written, whose 16 bytes fit easily.
    SmallDisk small(out, 64 * 1024);
    // Where no such disk can be set up, the test is skipped with the reason and does not fail.
    if (!small.Available()) GTEST_SKIP() << small.Reason();
    const std::string earlier = "the earlier file";
    folder.Write("out/Main" + extension, earlier);

    auto options = WriterTests::OptionsInto(out, TextEncoding::MacRoman());
    options->forcedOutputFormat = GetParam();
    // A text that none of the checks below accepts, so an export that wrongly succeeds fails them.
    std::string message = "no exception";
    {
        // Writer and reader live in this inner scope only. Whatever their destructors close or
        // remove is done before the folder is examined.
        const auto inputFile = FolderItem::FromPath(input);
        const auto writer = KeltoSupport::NewFileWriter(inputFile, KeltoExportOptions::FormatBinary, options);
        KeltoBinaryFileReader reader;
        ASSERT_TRUE(reader.Open(inputFile));
        try {
            reader.Parse(writer, std::make_shared<KeltoParseResults>(), KeltoParsing::ParseMainFileOnly, nullptr,
                         std::make_shared<const KeltoHelper::ParseEnvironment>(TextEncoding::MacRoman()));
        } catch (const KeltoException& error) {
            message = error.Message();
        }
    }
    EXPECT_TRUE(message.starts_with("Can not write file (")) << message;
    // The system has two wordings for this: a full file system gives the first, a limit on the
    // size of a file gives the second.
    EXPECT_TRUE(message.find("No space left on device") != std::string::npos ||
                message.find("File too large") != std::string::npos)
        << message;
    // The class named is the writer chosen by the format. The file appears under its temporary
    // name because the failure comes before the output takes its final one.
    EXPECT_TRUE(message.ends_with("(in class: " + std::string(GetParam() == KeltoExportOptions::FormatBinary ? "KeltoBinaryFileWriter"
                                                               : GetParam() == KeltoExportOptions::FormatXML
                                                                   ? "KeltoXMLFileWriter"
                                                                   : "KeltoTextFileWriter") +
                                  ") (file: Main.rbtemp)"))
        << message;
    EXPECT_EQ(TemporaryFolder::Read(out / ("Main" + extension)), earlier);
    // The exact list matters: a leftover Main.rbtemp would be a second entry, even with the
    // earlier file intact.
    EXPECT_EQ(WriterTests::Entries(out), std::vector<std::string>{"Main" + extension});
}

INSTANTIATE_TEST_SUITE_P(Writers, FullDiskTest,
                         ::testing::Values(KeltoExportOptions::FormatBinary, KeltoExportOptions::FormatText,
                                           KeltoExportOptions::FormatXML),
                         [](const auto& param) {
                             return param.param == KeltoExportOptions::FormatBinary ? std::string("Binary")
                                    : param.param == KeltoExportOptions::FormatXML  ? std::string("XML")
                                                                                    : std::string("Text");
                         });

}  // namespace
