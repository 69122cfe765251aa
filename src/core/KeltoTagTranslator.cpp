/*
 * Turns a text of "tags:name" rows into lookups between four-byte tags and XML element names, in
 * both directions. The built-in rows are joined into one such text, which ReadTranslations parses
 * on first use; the result stays in a static that the public accessors share. Each row goes
 * through readRow, which fills the name dictionaries, and only after the last row are the
 * surviving names copied into the hashed NameTable. UnknownTagName and TagOfUnknownName work
 * without these tables, by packing the tag itself into the name.
 */
#include "core/KeltoTagTranslator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <vector>

#include "core/KeltoHelperExceptions.h"
#include "core/KeltoHelperTags.h"
#include "core/KeltoHelperText.h"
#include "core/RBTag.h"
#include "foundation/Exceptions.h"
#include "platform/ByteWords.h"
#include "platform/Text.h"

namespace KeltoTagTranslator {

namespace {

const char* const kWhere = "readTranslations";

// The rows in their order, which decides the duplicate cases: 'shrd' keeps its first name, and
// "Compatibility" reads back as the later 'Comp'.
constexpr std::array<std::string_view, 193> kRows = {
    "Name,Cnst:ItemName", "Name:ObjName", "PSIV:ProjectSavedInVers", "ACnm:ProjMgrUser", "ACsv:ProjMgrServer",
    "Ver1:MajorVersion", "Ver2:MinorVersion", "Ver3:SubVersion", "Rels:Release", "NnRl:NonRelease",
    "Regn:Region", "SVer:ShortVersion", "LVer:LongVersion", "IVer:InfoVersion", "DVew:DefaultViewID",
    "prTp:ProjectType", "DLan:DefaultLanguage", "CLan:CurrentLanguage", "DEnc:DefaultEncoding",
    "Bflg:BuildFlags", "BCXF:BuildCarbonExecutableFormat", "Icon:Icon", "CPal:ColorPalette", "flag:ItemFlags",
    "elem:Element", "MacC:MacCreator", "BMac:BuildMacName", "BCar:BuildCarbonName", "BSiz:BuildSize",
    "BMSz:BuildMinSize", "BSzS:BuildSizeAsString", "BMSS:BuildMinSizeAsString", "MDIc:WinMDICaption",
    "BWin:BuildWinName", "BMDI:BuildWinMDI", "BL86:BuildLinuxX86Name", "rEdt:EditBounds",
    "Cont:ObjContainerID", "eSpt:EditSplit", "bPGp:BrowserPositionGroup", "bPEl:BrowserPositionElement",
    "scKy:ScreenKey", "bCls:IsClass", "Size:ObjSize", "Supr:Superclass", "bNtr:IsInterface", "Cnst:Constant",
    "Enco:TextEncoding", "type:ItemType", "defn:ItemDef", "pltf:ItemPlatform", "lang:ItemLanguage",
    "Intr:Interfaces", "bApO:IsApplicationObject", "srcl:SourceLine", "pObj:Module", "Proj:Project",
    "pTxt:AnyFile", "pExt:ExternalCode", "pEEx:ExtEncCode", "name:ItemName", "CIns:ConstantInstance",
    "PDef:PropertyVal", "pVew:Window", "lstH:LastPositionH", "lstV:LastPositionV", "HIns:HookInstance",
    "sorc:ItemSource", "stsr:StartSelRow", "stsc:StartSelCol", "ndsr:EndSelRow", "ndsc:EndSelCol",
    "FDef:FormDefn", "MItm:MenuItem", "pMnu:Menu", "spmu:ItemSpecialMenu", "text:ItemText", "indx:ItemIndex",
    "scut:ItemShortcut", "bhlp:ItemHelp", "dhlp:ItemDisabledHelp", "styl:ItemStyle", "maEn:MenuAutoEnable",
    "Prop:Property", "rslt:ItemResult", "Meth:Method", "path:FullPath", "ppth:PartialPath", "alis:FileAlias",
    "parm:ItemParams", "aivi:AutoIncVersion", "BCMO:BuildCarbonMachOName", "comp:Compatibility",
    "Comp:Compatibility", "VwBh:ViewBehavior", "VwPr:ViewProperty", "Vsbl:Visible", "PrGp:PropertyGroup",
    "PVal:PropertyValue", "Alas:AliasName", "WnSt:WindowState", "OTab:OpenTab", "LsLc:LastLocation",
    "pUIs:UIState", "decl:ItemDeclaration", "srbp:SourceLineBreakpoint", "fTyp:FileType",
    "CBhv:ControlBehavior", "ccls:ControlClass", "Ctrl:Control", "CBix:ControlIndex", "ntln:NoteLine",
    "pFol:Folder", "data:ItemData", "pFTy:FileTypes", "Blok:block", "Note:Note", "ZeRE:RBProject",
    "MiSK:MenuShortcut", "MiMk:MenuShortcutModifier", "MiAM:AlternateShortcutModifier",
    "Mopt:MacOptionModifier", "MiKK:MacControlModifier", "MiAK:PCAltModifier", "pDBs:Database", "Hook:Hook",
    "SySF:SystemFlags", "CPrs:SetAccessor", "CPrg:GetAccessor", "MnuH:MenuHandler", "pPic:Picture",
    "pCur:Cursor", "tran:ItemTransparent", "shrd:Shared", "shrd:IsShared", "WcmN:BuildWinCompanyName",
    "WpNm:BuildWinProductName", "WiNm:BuildWinInternalName", "Bind:Binding", "BnSr:BindSource",
    "BnSd:BindSourceData", "BbSd:BindSourceBindData", "BnDs:BindDest", "BnDd:BindDestData",
    "BbDd:BindDestBindData", "desc:ItemDescription", "Strx:Structure", "Enum:Enumeration", "mask:Mask",
    "pRes:Resources", "pMed:Movie", "pScp:Script", "BunI:BundleIdentifier", "modd:LatestChange",
    "CPif:InheritsFrom", "vbET:EditorType", "AltE:AlternateEditorID", "DgCL:DebuggerCommandLine",
    "pSnd:Sound", "pTbr:Toolbar", "pXCM:XCMDPlugin", "pAET:AETemplate", "pItm:ProjectItem",
    "MImp:MethodImplements", "XMth:ExternalMethod", "Lib :LibraryName", "Soft:SoftLink", "Pro :ProOnlyItem",
    "XTCG:DrawOSXTxtCoreGraph", "LSpt:LeftSplitter", "RSpt:RightSplitter", "ciID:CodeItemID",
    "Dmth:DelegateDeclaration", "ti  :ToolItem", "enbl:Enabled", "ScrX:ScrX", "ScrY:ScrY", "Atrb:Attributes",
    "svin:SaveInfo", "EEst:EmptyEventState", "iLck:Locked", "Targ:Target", "pasw:Password",
    "WrnP:WarningPreferences", "plSC:ProjectListSortColumn", "plCD:ProjectListColumnSortDirection",
    "pOCX:ActiveX", "xcls:ActiveXCLSID", "AXCl:ActiveXControl", "BSts:BuildAutomation", "Bsls:BuildStepsList",
    "BSbu:BuildProjectStep", "GDIp:UseGDIPlus"
};

// Written as the format documents it; its tag is the binary project marker, whose four
// characters are what RBTag::ToStr makes of it.
constexpr std::string_view kRootRow = "ZeRE:RBProject";

// 'shrd' has two names ("Shared", "IsShared"); both read back, the first is written.
constexpr uint32_t kTwoNamedTag = RBTag::shrd;

// Joins the rows with CR, the separator that rowSeparator then finds since no row holds a LF. A
// row's place in kRows, counted from one, is therefore the line number in an error message.
std::string builtInTable() {
    std::string table;
    for (const std::string_view row : kRows) {
        if (!table.empty()) {
            table += '\r';
        }
        if (row == kRootRow) {
            // substr(4) keeps ":RBProject", colon included, behind the four marker bytes.
            table += RBTag::ToStr(RBTag::ZeRE) + std::string(row.substr(4));
        } else {
            table += row;
        }
    }
    return table;
}

// One separator serves the whole table: in "a\r\nb\nc" the lone LF ends no row, so there are two
// rows. A text with neither character gets "\n" and is read as a single row.
std::string_view rowSeparator(std::string_view table) {
    if (table.find("\r\n") != std::string_view::npos) {
        return "\r\n";
    }
    return table.find('\r') != std::string_view::npos ? "\r" : "\n";
}

// The parts are views into `text`, which must outlive them. There is always at least one part: an
// empty text gives one empty part, and a separator at the end gives an empty last one. The
// separator must not be empty, as `start` would then never advance.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

// Blanks go from the two ends of a row only, so the padding in "Lib :LibraryName" or "ti
// :ToolItem" survives and the tag keeps its four characters. A tag that began with a blank would
// lose it and fail the length check.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Enters one row. "Name,Cnst:ItemName" splits into the tags 'Name' and 'Cnst' and ends up as
// contexts['Name'].names['Cnst'] = "ItemName". A raise can come after the name was entered, which
// leaves no trace because ReadTranslations then abandons its whole result.
void readRow(Translations& translations, std::string_view row, int64_t number) {
    const std::string line = KeltoHelper::MyStr(number);
    const auto fields = split(row, ":");
    // A row without a colon gives one field and a row with two gives three, so both fail here,
    // before fields[1] is read.
    KeltoHelper::Assert(fields.size() == 2, "invalid pair in line " + line, kWhere);
    const std::string name(fields[1]);
    const auto tags = split(fields[0], ",");

    if (tags.size() == 1) {
        const std::string earlier = translations.nameToTag.Lookup(name, "");
        // Tags that differ only in case may share a name: 'comp' and then 'Comp' for
        // "Compatibility" pass without a complaint.
        if (!earlier.empty() && !Strings::EqualsIgnoringCase(earlier, tags[0])) {
            Exceptions::Assert(false, "duplicate name in translationTable");
        }
        // Done even when the tag already has a name and the loop below keeps the old one; that is
        // how "IsShared" reads back as 'shrd'.
        translations.nameToTag.SetValue(name, std::string(tags[0]));
    }

    // `current` goes one table deeper for each tag but the last, whose name is stored in the table
    // reached. With a single tag that is the top table.
    TagNames* current = &translations.tagToName;
    for (size_t index = 0; index < tags.size(); ++index) {
        // Checked ahead of Str4ToInt, which raises for a wrong length too but without the row
        // number.
        KeltoHelper::Assert(tags[index].size() == 4, "each tag must be 4 chars long, line " + line, kWhere);
        const uint32_t tag = KeltoHelper::Str4ToInt(tags[index]);
        // The signed view rejects two cases at once: 0, which NameTable::Find needs as its "not
        // found" answer, and values from 0x80000000 up, which turn negative.
        KeltoHelper::Assert(static_cast<int32_t>(tag) > 0, "internal error: int value of tag is negative, line " + line,
                            kWhere);
        // The table for this tag is made by the first row that needs it; later rows with the same
        // leading tags share it.
        if (index + 1 < tags.size()) {
            auto& context = current->contexts[tag];
            if (!context) {
                context = std::make_unique<TagNames>();
            }
            current = context.get();
        } else if (current->names.contains(tag)) {
            // For 'shrd' the check passes and nothing is stored, so the first name stays the one
            // that is written.
            KeltoHelper::Assert(tag == kTwoNamedTag, "tag defined twice, line " + line, kWhere);
        } else {
            current->names.emplace(tag, name);
        }
    }
}

// A function-local static is initialised once even when several threads make the first call
// together; the others wait for the build to finish.
const Translations& builtIn() {
    static const Translations translations = ReadTranslations(builtInTable());
    return translations;
}

}  // namespace

Translations ReadTranslations(std::string_view table) {
    Translations translations;
    const auto rows = split(table, rowSeparator(table));
    for (size_t index = 0; index < rows.size(); ++index) {
        const std::string_view row = trimmed(rows[index]);
        if (!row.empty()) {
            // Skipped blank rows are counted too, so the number matches the row's place in the
            // text.
            readRow(translations, row, static_cast<int64_t>(index) + 1);
        }
    }
    // Runs after all rows so that each name is added once, with the tag that won. ToUInt32 would
    // give 0 for a text that is not four bytes long, but readRow has checked every length.
    for (size_t index = 0; index < translations.nameToTag.Count(); ++index) {
        const std::string& name = translations.nameToTag.Key(index);
        translations.tagByName.Add(name, RBTag::ToUInt32(translations.nameToTag.Value(name)));
    }
    return translations;
}

const TagNames& TagToNameTranslations() { return builtIn().tagToName; }

const TextDict<std::string>& NameToTagTranslations() { return builtIn().nameToTag; }

const NameTable& NameTagTranslations() { return builtIn().tagByName; }

// An ASCII name gets nullopt without a lookup, because NameTable::Find has already given the full
// answer for it. The others go to the dictionary, where an empty text stands for "no such name".
std::optional<uint32_t> TagOfNameBeyondASCII(std::string_view name) {
    if (!Strings::IsASCII(name)) {
        const std::string tag = builtIn().nameToTag.Lookup(name, "");
        if (!tag.empty()) {
            return RBTag::ToUInt32(tag);
        }
    }
    return std::nullopt;
}

// --- the hashed names ---

namespace {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// insert hashes the lower-case spelling and Find the name as the caller wrote it, so both must
// land on the same value. Setting 0x20 achieves this, 'A' (0x41) becoming 'a' (0x61), but it also
// merges pairs such as '_' and 0x7F, so equal hashes never prove equal names.
uint64_t NameTable::hashOf(std::string_view name) {
    // Eight bytes at a time, each with its 0x20 bit set: names that differ only in the case of
    // ASCII letters hash alike (so do a few other pairs of bytes, which the comparison tells apart).
    constexpr uint64_t caseBits = 0x2020202020202020u;
    const auto mix = [](uint64_t hash, uint64_t word) {
        hash = (hash ^ (word | caseBits)) * 0xBF58476D1CE4E5B9u;
        // The slot is picked from the low bits of the hash; the shift brings the high bits of the
        // product down into them.
        return hash ^ (hash >> 31);
    };
    // The length sets the start value, which keeps apart names whose words come out alike: in "ab"
    // and "ab " the unused bytes become 0x20, the same as the blank.
    uint64_t hash = name.size() * 0x9E3779B97F4A7C15u;
    size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        hash = mix(hash, ByteWords::Load(name.data() + at));
    }
    if (at == name.size()) {
        return hash;
    }
    // The rest: the last eight bytes when there are as many, else the bytes one by one.
    if (name.size() >= 8) {
        // This word overlaps the one before: for 11 bytes the loop takes bytes 0 to 7 and this
        // takes bytes 3 to 10, never reading past the end.
        return mix(hash, ByteWords::Load(name.data() + name.size() - 8));
    }
    uint64_t word = 0;
    for (size_t index = 0; index < name.size(); ++index) {
        word |= uint64_t{static_cast<unsigned char>(name[index])} << (8 * index);
    }
    return mix(hash, word);
}

// The table grows before it would be more than a quarter full. The first name allocates 64 slots;
// the 17th gives 4 * 17 = 68 > 64 and so bit_ceil(136) = 256 slots. The free slots left over are
// what ends the probing loops of insert and Find.
void NameTable::Add(std::string_view name, uint32_t tag) {
    if (name.empty() || tag == 0) {  // 0 answers "not in the table"
        return;
    }
    if (4 * (mCount + 1) > mSlots.size()) {
        // A slot's position depends on the table size, so the used slots are inserted anew, and
        // insert counts them again from 0. mNames is left as it is, which keeps their offsets
        // valid.
        std::vector<Slot> old = std::move(mSlots);
        mSlots.assign(std::bit_ceil(std::max<size_t>(64, 8 * (mCount + 1))), Slot{});
        mCount = 0;
        for (const Slot& slot : old) {
            if (slot.length != 0) {
                insert(slot);
            }
        }
    }
    // The offset is taken before the text is appended. Starting from empty, "Proj" lies at 0 to 3,
    // "proj" at 4 to 7, and the next name starts at 8. Both spellings must be in place before
    // insert, which reads the lower-case one.
    Slot slot{static_cast<uint32_t>(mNames.size()), static_cast<uint32_t>(name.size()), tag};
    mNames += name;
    std::transform(name.begin(), name.end(), std::back_inserter(mNames), asciiLower);
    insert(slot);
}

// Probes from the hashed slot onwards, wrapping at the end, to a free slot or one with the same
// lower-case name. In the latter the new slot replaces the old, so the last tag and spelling win
// and mCount stays; the old text remains unused in mNames.
void NameTable::insert(Slot slot) {
    const size_t mask = mSlots.size() - 1;
    for (size_t at = hashOf(lower(slot)) & mask;; at = (at + 1) & mask) {
        Slot& found = mSlots[at];
        if (found.length == 0 || lower(found) == lower(slot)) {
            mCount += found.length == 0 ? 1 : 0;
            found = slot;
            return;
        }
    }
}

// Follows the same probe path as insert, so the first free slot proves that the name is absent.
uint32_t NameTable::Find(std::string_view name) const {
    if (mSlots.empty() || name.empty()) {
        return 0;
    }
    const size_t mask = mSlots.size() - 1;
    for (size_t at = hashOf(name) & mask;; at = (at + 1) & mask) {
        const Slot& slot = mSlots[at];
        if (slot.length == 0) {
            return 0;
        }
        if (slot.length != name.size()) {
            continue;
        }
        const std::string_view lowerName = lower(slot);
        // The byte comparison settles names spelled as in the table. Otherwise only the caller's
        // letters are folded, since the stored text is already in lower case; a byte of 0x80 or
        // above fails this second comparison.
        if (ByteWords::SameBytes(spelled(slot), name) ||
            std::equal(name.begin(), name.end(), lowerName.begin(),
                       [](char a, char b) { return static_cast<unsigned char>(a) < 0x80 && asciiLower(a) == b; })) {
            return slot.tag;
        }
    }
}

namespace {

constexpr std::string_view kUnknownPrefix = "unknown_";

bool isPlainNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

}  // namespace

// The two forms differ in length after the prefix, four characters or eight digits, and
// TagOfUnknownName tells them apart by that. A tag 'ab c' holds a blank, so it becomes
// "unknown_61622063".
std::string UnknownTagName(uint32_t tag) {
    const std::string chars = RBTag::ToStr(tag);
    if (std::all_of(chars.begin(), chars.end(), isPlainNameCharacter)) {
        return std::string(kUnknownPrefix) + chars;
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Leading zeros are written too, as the reader accepts exactly eight digits.
    for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(tag >> shift) & 0xF];
    return std::string(kUnknownPrefix) + hex;
}

// The prefix may be in either case, but four plain characters are taken as they stand, because
// tags such as 'comp' and 'Comp' differ only in case. The bare prefix is no such name.
std::optional<uint32_t> TagOfUnknownName(std::string_view name) {
    if (name.size() <= kUnknownPrefix.size() || !Strings::EqualsIgnoringCase(name.substr(0, kUnknownPrefix.size()), kUnknownPrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = name.substr(kUnknownPrefix.size());
    if (rest.size() == 4 && std::all_of(rest.begin(), rest.end(), isPlainNameCharacter)) {
        return RBTag::ToUInt32(rest);
    }
    if (rest.size() == 8) {
        uint32_t tag = 0;
        for (const char c : rest) {
            const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (digit < 0) return std::nullopt;
            // Eight digits of four bits fill the number exactly, so no digit is shifted out.
            tag = tag << 4 | static_cast<uint32_t>(digit);
        }
        return tag;
    }
    return std::nullopt;
}

}  // namespace KeltoTagTranslator
