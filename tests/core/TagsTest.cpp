/*
 * Covers the conversion of four-byte tags to and from 32-bit numbers, and the predicates that sort
 * tags into groups. The conversions are tested through both the tag functions and the helper
 * functions, which agree on good input but differ on bad. The group tests rely on those
 * conversions, and one runs over the whole translation table to show that no tag slips in.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/KeltoException.h"
#include "core/KeltoHelperTags.h"
#include "core/KeltoTagTranslator.h"
#include "core/RBTag.h"

namespace {

using namespace std::string_literals;

TEST(RBTagTest, TextAndNumberRoundTrip) {
    const struct {
        std::string text;
        uint32_t tag;
    } cases[] = {
        {"Cnst", 0x436E7374}, {"Int ", 0x496E7420}, {"Name", 0x4E616D65}, {"name", 0x6E616D65},
        {"RbBF", 0x52624246}, {"\0\0\0\0"s, 0}, {"\xFF\x80\x01\x7F"s, 0xFF80017F},
    };
    // The first byte is the most significant: "Cnst" is 43 6E 73 74. The last row has bytes above
    // 0x7F, which would spoil the neighbouring ones if they were sign-extended.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(RBTag::ToStr(c.tag), c.text);
        EXPECT_EQ(RBTag::ToUInt32(c.text), c.tag);
        EXPECT_EQ(KeltoHelper::Str4ToInt(c.text), c.tag);
        EXPECT_EQ(KeltoHelper::IntToStr4(c.tag), c.text);
    }
    // Holds at compile time, so tags written this way can serve as constants.
    static_assert(RBTag::Code("Cnst") == 0x436E7374);
}

TEST(RBTagTest, ProjectMarkerIsTheNumberFoundInProjectFiles) {
    EXPECT_EQ(RBTag::ZeRE, 0x52624246u);
    EXPECT_EQ(RBTag::ToStr(RBTag::ZeRE), "\x52\x62\x42\x46");
}

TEST(RBTagTest, TextsOfAnotherByteLengthAreNoTag) {
    for (const std::string& text : {""s, "Cns"s, "Cnst "s, "C\xC3\xA9st"s /* four characters, five bytes */}) {
        SCOPED_TRACE(text);
        // Zero is also the number of four NUL bytes, so this result alone can't tell a bad length
        // from that tag. Str4ToInt raises instead.
        EXPECT_EQ(RBTag::ToUInt32(text), 0u);
        try {
            KeltoHelper::Str4ToInt(text);
            ADD_FAILURE() << "no exception";
        } catch (const KeltoException& e) {
            EXPECT_EQ(e.Message(), "str4 values must be 4 chars long (in class: KeltoHelper)");
        }
    }
}

TEST(RBTagTest, TextualTags) {
    // Case matters: "Comp" is in this list, "comp" in the next.
    for (const char* member : {"srcl", "name", "Name", "Comp", "type", "PSIV", "DEnc", "ppth"}) {
        EXPECT_TRUE(RBTag::IsTextual(RBTag::ToUInt32(member))) << member;
    }
    for (const char* other : {"comp", "Cnst", "Strn", "Enco", "NAME"}) {
        EXPECT_FALSE(RBTag::IsTextual(RBTag::ToUInt32(other))) << other;
    }
    // Zero is what a text of the wrong length converts to, so such a text is never taken for a
    // textual tag.
    EXPECT_FALSE(RBTag::IsTextual(0));
}

TEST(TagSetsTest, SortableGroupsAreExactlyElevenTagsOfTheTagTable) {
    const std::set<std::string> sortable = {"PDef", "VwBh", "VwPr", "Cnst", "CIns", "HIns",
                                            "Prop", "Meth", "Hook", "Note", "fTyp"};
    std::set<std::string> answeringTrue;
    // Collecting the tags that answer true and comparing sets catches a missing tag as well as an
    // extra one.
    for (const auto& [tag, name] : KeltoTagTranslator::TagToNameTranslations().names) {
        if (KeltoHelper::IsSortableGroup(tag)) {
            answeringTrue.insert(RBTag::ToStr(tag));
        }
    }
    EXPECT_EQ(answeringTrue, sortable) << "no other tag of the table, the order-sensitive 'Ctrl' or 'MItm' say";
    EXPECT_FALSE(KeltoHelper::IsSortableGroup(RBTag::Code("prop"))) << "tags compare exactly";
}

TEST(TagSetsTest, ExternalItemTags) {
    for (const char* tag : {"pExt", "pEEx", "pRes", "pTxt", "pScp", "pMed", "pPic", "pSnd"}) {
        EXPECT_TRUE(KeltoHelper::IsExternalItemTag(RBTag::ToUInt32(tag))) << tag;
    }
    EXPECT_FALSE(KeltoHelper::IsExternalItemTag(RBTag::Code("pObj")));
    EXPECT_FALSE(KeltoHelper::IsExternalItemTag(RBTag::Code("pext")));
}

TEST(TagSetsTest, IsOneOf) {
    const std::vector<uint32_t> tags = {RBTag::Code("Name"), RBTag::Code("Cont")};
    EXPECT_TRUE(KeltoHelper::IsOneOf(RBTag::Code("Cont"), tags));
    EXPECT_FALSE(KeltoHelper::IsOneOf(RBTag::Code("name"), tags));
    // An empty list matches nothing. The line after passes a braced list in place of a vector.
    EXPECT_FALSE(KeltoHelper::IsOneOf(RBTag::Code("Name"), std::vector<uint32_t>{}));
    EXPECT_TRUE(KeltoHelper::IsOneOf(RBTag::Code("flag"), {RBTag::Code("bCls"), RBTag::Code("flag")}));
}

}  // namespace
