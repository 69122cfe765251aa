/*
 * Checks the table that translates between four-byte tags and element names. The first tests query
 * the built-in translations in both directions, including the nested contexts that give a tag
 * another name under certain ancestors. The rest feed small tables to the same kind of reader to
 * pin its row syntax, line numbering, error messages and treatment of duplicates. Malformed rows
 * raise KeltoException, whereas a name given to two unrelated tags only triggers an assertion that
 * can be ignored.
 */
#include "core/KeltoTagTranslator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "support/AssertionPromptScope.h"

using ::testing::ElementsAre;

namespace {

using KeltoTagTranslator::ReadTranslations;

std::string nameOf(const KeltoTagTranslator::TagNames& names, uint32_t tag) {
    const auto found = names.names.find(tag);
    return found == names.names.end() ? "<none>" : found->second;
}

// The message of the KeltoException that reading the table raises; "" when it reads.
std::string readFailure(const std::string& table) {
    try {
        ReadTranslations(table);
    } catch (const KeltoException& e) {
        return e.Message();
    }
    return "";
}

TEST(KeltoTagTranslatorTest, ElementNamesOfTags) {
    const auto& names = KeltoTagTranslator::TagToNameTranslations();
    EXPECT_EQ(names.names.size(), 191u);
    for (const auto& [tag, name] : std::vector<std::pair<uint32_t, std::string>>{
             {RBTag::Code("Cnst"), "Constant"},
             {RBTag::ZeRE, "RBProject"},
             {RBTag::Code("Blok"), "block"},
             {RBTag::Code("Lib "), "LibraryName"},
             {RBTag::Code("ti  "), "ToolItem"},
             {RBTag::Code("shrd"), "Shared"},
             {RBTag::Code("comp"), "Compatibility"},
             {RBTag::Code("Comp"), "Compatibility"},
             {RBTag::Code("Name"), "ObjName"},
             {RBTag::Code("name"), "ItemName"},
             {RBTag::Code("GDIp"), "UseGDIPlus"},
             {RBTag::Code("Strn"), "<none>"},
         }) {
        SCOPED_TRACE(RBTag::ToStr(tag));
        EXPECT_EQ(nameOf(names, tag), name);
    }
}

TEST(KeltoTagTranslatorTest, AConstantsNameItemHasAContextName) {
    const auto& names = KeltoTagTranslator::TagToNameTranslations();
    ASSERT_EQ(names.contexts.size(), 1u);
    // The item's own tag comes first and the ancestor's second, so this holds the names of 'Name'
    // keyed by what it stands in. Under 'Cnst' it is "ItemName", elsewhere "ObjName".
    const auto& nameContext = names.contexts.at(RBTag::Code("Name"));
    EXPECT_EQ(nameContext->names.size(), 1u);
    EXPECT_EQ(nameOf(*nameContext, RBTag::Code("Cnst")), "ItemName");
    EXPECT_TRUE(nameContext->contexts.empty());
}

TEST(KeltoTagTranslatorTest, TagsOfElementNamesIgnoringCase) {
    const auto& tags = KeltoTagTranslator::NameToTagTranslations();
    // The count equals that of the other direction although the mapping isn't one to one: 'comp'
    // and 'Comp' share the name "Compatibility", while 'shrd' is reached from both "Shared" and
    // "IsShared".
    EXPECT_EQ(tags.Count(), 191u);
    for (const auto& [name, tag] : std::vector<std::pair<std::string, std::string>>{
             {"Constant", "Cnst"},
             {"CONSTANT", "Cnst"},
             {"cOnStAnT", "Cnst"},
             {"Shared", "shrd"},
             {"IsShared", "shrd"},
             {"Compatibility", "Comp"},
             {"ItemName", "name"},
             {"ObjName", "Name"},
             {"RBProject", RBTag::ToStr(RBTag::ZeRE)},
             {"rbproject", RBTag::ToStr(RBTag::ZeRE)},
             {"block", "Blok"},
             {"PropertyVal", "PDef"},
             {"LibraryName", "Lib "},
             {"Declaration", "<none>"},
             {"Encrypted", "<none>"},
             {"ComputedProperty", "<none>"},
             {"BuildCarbonExecutableFormat", "BCXF"},
             {"buildcarbonexecutableformaT", "BCXF"},
             {"BuildCarbonExecutableFormats", "<none>"},
             {"Constan", "<none>"},
             {"Constant ", "<none>"},
         }) {
        SCOPED_TRACE(name);
        // The second argument comes back when the name is unknown, so near misses such as
        // "Constan" or "Constant " must yield it.
        EXPECT_EQ(tags.Lookup(name, "<none>"), tag);
        // The hashed table that readers look names up in answers alike.
        const auto hashed = KeltoTagTranslator::TagOfName(name);
        // Both lookups have to agree on misses as well as hits, so a change to one that skips the
        // other shows here.
        EXPECT_EQ(hashed ? RBTag::ToStr(*hashed) : "<none>", tag);
    }
}

TEST(KeltoTagTranslatorTest, MalformedRowsNameTheirLine) {
    for (const auto& [table, message] : std::vector<std::pair<std::string, std::string>>{
             {"Abc:Three", "each tag must be 4 chars long, line 1 (in class: readTranslations)"},
             {"Abcd,Ef:Short", "each tag must be 4 chars long, line 1 (in class: readTranslations)"},
             {"AbcdName", "invalid pair in line 1 (in class: readTranslations)"},
             {"Abcd:One:Two", "invalid pair in line 1 (in class: readTranslations)"},
             {"Abcd:One\rAbcd:Two", "tag defined twice, line 2 (in class: readTranslations)"},
             {"\xC1" "bcd:High", "internal error: int value of tag is negative, line 1 (in class: readTranslations)"},
             {std::string("\0\0\0\0:Zero", 9), "internal error: int value of tag is negative, line 1 (in class: readTranslations)"},
             // Empty and blank rows keep their numbers; CR LF wins over CR, CR over LF.
             {"Abcd:One\r\r  \rAb:Two", "each tag must be 4 chars long, line 4 (in class: readTranslations)"},
             {"Abcd:One\r\nAbcd:Two", "tag defined twice, line 2 (in class: readTranslations)"},
             {"Abcd:One\nAbcd:Two", "tag defined twice, line 2 (in class: readTranslations)"},
             {"Abcd:One\rAbce:Two\nAb:Three", "invalid pair in line 2 (in class: readTranslations)"},
         }) {
        SCOPED_TRACE(table);
        EXPECT_EQ(readFailure(table), message);
    }
}

TEST(KeltoTagTranslatorTest, RowsWithSeveralAncestorsNestTheirContexts) {
    // The spaces round the first row are trimmed. The third row nests two levels: 'Name' leads to
    // 'CIns', and that to 'Cnst', which holds "Deep".
    const auto translations = ReadTranslations(" Name:ObjName \r\nName,Cnst:ItemName\r\nName,CIns,Cnst:Deep\r\n");
    const auto& name = *translations.tagToName.contexts.at(RBTag::Code("Name"));
    EXPECT_EQ(nameOf(translations.tagToName, RBTag::Code("Name")), "ObjName");
    EXPECT_EQ(nameOf(name, RBTag::Code("Cnst")), "ItemName");
    EXPECT_EQ(nameOf(*name.contexts.at(RBTag::Code("CIns")), RBTag::Code("Cnst")), "Deep");
    // Context names are written only: nothing reads back as their tag.
    EXPECT_EQ(translations.nameToTag.Count(), 1u);
    EXPECT_EQ(translations.nameToTag.Lookup("ItemName", "<none>"), "<none>");
}

TEST(KeltoTagTranslatorTest, ANameGivenForTwoTagsIsAnAssertionThatTheLaterRowWinsWhenIgnored) {
    // Must be in place before the table is read, so that the assertion's prompt gets the prepared
    // answer and its message is recorded.
    AssertionPromptScope asserts;
    asserts.prompt->Answer(PromptAnswer::Cancel);  // "&Ignore"
    const auto translations = ReadTranslations("Abcd:Same\rWxyz:Same\rshrd:One\rshrd:Other\rcomp:Both\rComp:Both");
    // Exactly one message: "Same" raises it, while "Both" doesn't, because its two tags differ
    // only in case.
    EXPECT_THAT(asserts.Messages(), ElementsAre("Assertion failed: duplicate name in translationTable"));
    EXPECT_EQ(translations.nameToTag.Lookup("Same", ""), "Wxyz");
    // 'shrd' keeps its first name and reads back from both; tags differing in case only are one name's.
    EXPECT_EQ(nameOf(translations.tagToName, RBTag::Code("shrd")), "One");
    EXPECT_EQ(translations.nameToTag.Lookup("Other", ""), "shrd");
    // The later of the two rows wins here as well, only silently.
    EXPECT_EQ(translations.nameToTag.Lookup("Both", ""), "Comp");
}

}  // namespace
