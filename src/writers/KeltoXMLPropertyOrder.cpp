// The order in which the members of a control group are written: the control's leading items,
// then its property settings in the order its class lists them, then the settings the list does
// not name, then the rest.

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "core/RBTag.h"
#include "foundation/ZopArraySorter.h"
#include "model/KeltoItem.h"
#include "platform/ByteWords.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "writers/KeltoBlockRecord.h"
#include "writers/KeltoTreeBlock.h"
#include "writers/KeltoXMLBlockWriter.h"

namespace {

// One line per class, "class:property,property,...", separated by CR.
constexpr std::string_view kPropertyOrders =
    "Application:\r"
    "Canvas:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Visible,HelpTag,AutoDeactivate,Enabled,UseFocusRing,Backdrop,AcceptFocus,AcceptTabs,EraseBackground\r"
    "CheckBox:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Caption,Enabled,Visible,HelpTag,AutoDeactivate,TextFont,TextSize,Bold,Italic,Underline,Value,DataSource,DataField\r"
    "ComboBox:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Enabled,InitialValue,ListIndex,UseFocusRing,Visible,HelpTag,AutoDeactivate,TextFont,TextSize,Bold,Italic,Underline,DataSource,DataField,AutoComplete\r"
    "ContainerControl:Name,Super,ControlOrder,InitialParent,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Visible,Enabled,AutoDeactivate,HelpTag,UseFocusRing,AcceptFocus,AcceptTabs,EraseBackground\r"
    "ContextualMenu:Name,Index,Super,ControlOrder,Left,Top,UseMacCMM\r"
    "DatabaseQuery:Name,Index,Super,ControlOrder,Left,Top,SQLQuery,Database\r"
    "DataControl:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Caption,TextAlign,TextColor,Enabled,Visible,HelpTag,AutoDeactivate,TextFont,TextSize,Bold,Italic,Underline,Database,TableName,SQLQuery,ReadOnly,Commit\r"
    "EditField:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Border,Multiline,ScrollbarHorizontal,ScrollbarVertical,Styled,Password,UseFocusRing,TextColor,BackColor,Enabled,Format,Visible,HelpTag,AutoDeactivate,TextFont,TextSize,Bold,Italic,Underline,Text,Mask,ReadOnly,LimitText,AcceptTabs,Alignment,DataSource,DataField\r"
    "GroupBox:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Caption,Enabled,Visible,HelpTag,AutoDeactivate,TextFont,TextSize,Bold,Italic,Underline\r"
    "Line:Name,Index,Super,ControlOrder,Top,Left,Width,Height,X1,X2,Y1,Y2,TabPanelIndex,Visible,BorderWidth,LineColor\r"
    "Listbox:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Visible,HelpTag,AutoDeactivate,Enabled,ColumnCount,ColumnWidths,HasHeading,UseFocusRing,InitialValue,HeadingIndex,ScrollbarHorizontal,ScrollBarVertical,GridLinesHorizontal,GridLinesVertical,DefaultRowHeight,TextFont,TextSize,Bold,Italic,Underline,Hierarchical,EnableDrag,EnableDragReorder,RequiresSelection,SelectionType,ColumnsResizable,DataSource,DataField\r"
    "MoviePlayer:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,AutoResize,Border,Speaker,HasStep,Visible,HelpTag,AutoDeactivate,Movie,PlayerType,Controller,AutoPlay,Looping,Palindrome\r"
    "NotePlayer:Name,Index,Super,ControlOrder,Left,Top,Instrument\r"
    "OLEContainer:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Visible,HelpTag,AutoDeactivate,ProgramID,LicenseKey\r"
    "Oval:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Visible,HelpTag,AutoDeactivate,Enabled,FillColor,BorderWidth,BorderColor\r"
    "PagePanel:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,PanelCount,Panels,Value,Visible,HelpTag,AutoDeactivate,Enabled\r"
    "PopupMenu:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Enabled,InitialValue,ListIndex,Visible,HelpTag,AutoDeactivate,TextFont,TextSize,Bold,Italic,Underline,DataSource,DataField\r"
    "ProgressBar:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Visible,HelpTag,AutoDeactivate,Enabled,Value,Maximum\r"
    "PushButton:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Caption,Default,Cancel,Enabled,Visible,HelpTag,AutoDeactivate,TextFont,TextSize,Bold,Italic,Underline\r"
    "RadioButton:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Caption,Enabled,Visible,HelpTag,AutoDeactivate,TextFont,TextSize,Bold,Italic,Underline,Value\r"
    "Rectangle:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Visible,HelpTag,AutoDeactivate,Enabled,FillColor,BorderWidth,TopLeftColor,BottomRightColor\r"
    "RectControl:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,InitialParent,Visible,HelpTag,AutoDeactivate,Enabled\r"
    "RoundRectangle:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Visible,HelpTag,AutoDeactivate,Enabled,FillColor,BorderWidth,BorderColor,OvalWidth,OvalHeight\r"
    "Scrollbar:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Enabled,Visible,HelpTag,AutoDeactivate,Minimum,Value,Maximum,LineStep,PageStep,LiveScroll,AcceptFocus\r"
    "Serial:Name,Index,Super,ControlOrder,Left,Top,Baud,Bits,Parity,Stop,XON,CTS,DTR\r"
    "ServerSocket:Name,Index,Super,ControlOrder,Left,Top,Port,MinimumSocketsAvailable,MaximumSocketsConnected\r"
    "Slider:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Enabled,Visible,HelpTag,AutoDeactivate,Minimum,Value,Maximum,LineStep,PageStep,LiveScroll\r"
    "StaticText:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Text,TextAlign,TextColor,Multiline,Enabled,Visible,HelpTag,AutoDeactivate,TextFont,TextSize,Bold,Italic,Underline,DataSource,DataField\r"
    "TabPanel:Name,Index,Super,ControlOrder,Left,Top,Width,Height,LockLeft,LockTop,LockRight,LockBottom,TabPanelIndex,Facing,TabDefinition,Panels,SmallTabs,Value,Visible,HelpTag,AutoDeactivate,Enabled,TextFont,TextSize,Bold,Italic,Underline\r"
    "TCPSocket:Name,Index,Super,ControlOrder,Left,Top,Address,Port\r"
    "Thread:Name,Index,Super,ControlOrder,Left,Top,Priority,StackSize\r"
    "Timer:Name,Index,Super,ControlOrder,Left,Top,Mode,Period\r"
    "UDPSocket:Name,Index,Super,ControlOrder,Left,Top,RouterHops,SendToSelf,Port\r"
    "Window:Name,Interfaces,Super,Placement,Width,Height,MinWidth,MinHeight,MaxWidth,MaxHeight,Frame,Composite,HasBackColor,BackColor,Backdrop,Title,Visible,FullScreen,MenuBarVisible,CloseButton,Resizeable,LiveResize,MaximizeButton,MinimizeButton,BalloonHelp,MacProcID,MenuBar"
    ;

// A listed setting gets 100 plus its position: in Timer's list, Name at position 0 gives 100 and
// Period at position 7 gives 107. Leading items use their own place, from 0 up, so they come first
// while those places stay below 100.
constexpr int32_t kListedBase = 100;
// Shared by all settings the list does not name, which therefore tie. It must stay above the
// largest listed value and below kAfterSettings.
constexpr int32_t kUnlisted = 999;
// Added to the place of a member that is no setting once a setting has been seen: place 5 becomes
// 1005, behind even the unlisted settings.
constexpr int32_t kAfterSettings = 1000;

// A setting's name item as its order value follows from it (type 0: a member that is no setting).
struct NameSeen {
    int32_t type = 0;
    bool hasValue = false;
    std::string_view bytes;
};

// A member of a control, by its place among the members, with its order value.
struct OrderedIndex {
    double order;
    uint32_t index;
};

// The pieces of text between the delimiters, empty ones kept.
std::vector<std::string_view> split(std::string_view text, std::string_view delimiter) {
    // Empty text gives one empty piece rather than none, so a caller can read the first piece
    // unchecked. The pieces are views into the text, and an empty delimiter would keep the search
    // from ever moving on.
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;) {
        const size_t end = text.find(delimiter, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + delimiter.size();
    }
}

}  // namespace

void KeltoXMLFileWriter::readPropOrders() {
    // CRLF is tried first because such text also holds CR; split at CR alone, the class names
    // after the first would begin with LF. The table above uses bare CR.
    const std::string_view delimiter = kPropertyOrders.find("\r\n") != std::string_view::npos ? "\r\n"
                                       : kPropertyOrders.find('\r') != std::string_view::npos ? "\r"
                                                                                              : "\n";
    propOrders.Clear();
    for (const std::string_view line : split(kPropertyOrders, delimiter)) {
        if (line.empty()) {
            continue;
        }
        const auto fields = split(line, ":");
        // "Application:" has an empty second field, which splits into one empty name, so that
        // class still gets an entry, with the empty name at position 0.
        propOrders.SetValue(std::string(fields[0]), PropertyPositions(split(fields.size() > 1 ? fields[1] : "", ",")));
    }
}

// An open-addressed table from folded name to list position. The slot count is a power of two, so
// that a mask can wrap the index, and more than twice the number of names, so that a free slot is
// left to end a probe: Timer's 8 names give bit_ceil(17), which is 32.
KeltoXMLFileWriter::PropertyPositions::PropertyPositions(const std::vector<std::string_view>& names)
    : mSlots(std::bit_ceil(2 * names.size() + 1)) {
    for (size_t position = 0; position < names.size(); ++position) {
        std::string folded = Strings::FoldCase(names[position]);
        // A name listed twice keeps its first position; the repeat still uses up a number, so
        // later names keep their true place in the list.
        if (Find(folded)) {
            continue;
        }
        const size_t mask = mSlots.size() - 1;
        size_t at = hash(folded) & mask;
        while (mSlots[at].position >= 0) {
            at = (at + 1) & mask;
        }
        mSlots[at] = {std::move(folded), static_cast<int32_t>(position)};
    }
}

// Ignores ASCII case, as hash and foldsTo both lower the given name; any other folding is up to
// the caller. Probing steps just as the constructor does, so the first free slot proves the name
// absent.
std::optional<int32_t> KeltoXMLFileWriter::PropertyPositions::Find(std::string_view name) const {
    const size_t mask = mSlots.size() - 1;
    for (size_t at = hash(name) & mask;; at = (at + 1) & mask) {
        const Slot& slot = mSlots[at];
        if (slot.position < 0) {
            return std::nullopt;
        }
        if (slot.folded.size() == name.size() && foldsTo(name, slot.folded)) {
            return slot.position;
        }
    }
}

// Calls visit at least once, even for an empty name, and never reads past the end. hash and
// foldsTo both depend on how it cuts a name.
template <class Visit>
void KeltoXMLFileWriter::PropertyPositions::forWords(std::string_view name, Visit&& visit) {
    // Eight bytes at a time, the last word overlapping the one before; a shorter name as its first
    // and last four bytes, or byte by byte.
    const char* const data = name.data();
    const size_t size = name.size();
    const auto load = [&]<class Word>(Word, size_t at) {
        Word word;
        std::memcpy(&word, data + at, sizeof word);
        return word;
    };
    if (size >= 8) {
        for (size_t at = 0;; at += 8) {
            // The last step is pulled back to end with the name: the 14 bytes of AutoDeactivate
            // are visited at 0 and then at 6, so bytes 6 and 7 are seen twice.
            at = std::min(at, size - 8);
            visit(load(uint64_t{}, at), at);
            if (at + 8 == size) {
                return;
            }
        }
    }
    if (size >= 4) {
        // Index, with 5 bytes, yields "Inde" and "ndex" as the two halves, widened first because
        // shifting a 32-bit value by 32 is undefined. This word is no plain run of the text, so
        // foldsTo has to build it for both names.
        visit(uint64_t{load(uint32_t{}, 0)} | uint64_t{load(uint32_t{}, size - 4)} << 32, 0);
        return;
    }
    uint64_t word = 0;
    for (size_t at = 0; at < size; ++at) {
        // Without the cast to unsigned char, a byte above 127 could be sign-extended over the
        // places of the bytes after it.
        word |= uint64_t{static_cast<unsigned char>(data[at])} << (8 * at);
    }
    visit(word, 0);
}

bool KeltoXMLFileWriter::PropertyPositions::foldsTo(std::string_view name, std::string_view folded) {
    // The same words of both (they have one size); the folded text's letters are lowered already.
    if (name.size() < 8) {
        uint64_t nameWord = 0;
        uint64_t foldedWord = 0;
        forWords(name, [&](uint64_t word, size_t) { nameWord = word; });
        forWords(folded, [&](uint64_t word, size_t) { foldedWord = word; });
        return ByteWords::LowerASCII(nameWord) == foldedWord;
    }
    bool equal = true;
    // Here the offsets are true positions in the text, so the folded text can be read at the same
    // ones, provided both have one size, which Find checks first.
    forWords(name, [&](uint64_t word, size_t at) {
        uint64_t foldedWord;
        std::memcpy(&foldedWord, folded.data() + at, sizeof foldedWord);
        equal = equal && ByteWords::LowerASCII(word) == foldedWord;
    });
    return equal;
}

uint32_t KeltoXMLFileWriter::PropertyPositions::hash(std::string_view name) noexcept {
    // A multiply-and-mix of the folded words.
    uint64_t hash = name.size() * 0x9E3779B97F4A7C15u;
    forWords(name, [&](uint64_t word, size_t) {
        hash = (hash ^ ByteWords::LowerASCII(word)) * 0xFF51AFD7ED558CCDu;
        // The low bits of a product depend only on the low bits of its factors, and the table's
        // mask keeps low bits; without this step the later bytes of a word would hardly affect the
        // slot.
        hash ^= hash >> 32;
    });
    return static_cast<uint32_t>(hash);
}

// Null for a class without an entry, whose members sortProperties then leaves alone. The address
// also serves there as the key of the remembered order, so it must keep standing for the same
// class between calls.
const KeltoXMLFileWriter::PropertyPositions* KeltoXMLFileWriter::propertyOrder(const std::string& className) const {
    return propOrders.HasKey(className) ? &propOrders.Value(className) : nullptr;
}

// Gives a name that Find accepts: raw ASCII, whose case Find lowers itself, or the printable text
// folded into the writer's buffer. The next call to take the second route overwrites that buffer,
// so the result has to be used at once.
template <class Block>
std::string_view KeltoXMLFileWriter::BlockWriter<Block>::settingName(Index name) {
    const std::string_view bytes = b.Value(name);
    // ASCII that the stream's encoding reads as ASCII is its own printable text, and folds letter
    // by letter.
    if (b.Type(name) == KeltoItem::TypeStrn && b.HasValue(name) && w.mStreamEncoding &&
        w.mStreamEncoding->KeepsASCII() && Strings::IsASCII(bytes)) {
        return bytes;
    }
    Strings::FoldCase(printableValue(name, nullptr), w.mFoldedName);
    return w.mFoldedName;
}

// Gives each member an order value and rearranges the members by it. For a Timer with two leading
// items, the settings Period and Name, an unlisted setting and a closing item, the values are 0,
// 1, 107, 100, 999 and 1005, so the old places are written as 0, 1, 3, 2, 4, 5. A setting without
// a name item throws before members is changed.
template <class Block>
void KeltoXMLFileWriter::BlockWriter<Block>::sortProperties(std::vector<Member>& members,
                                                            const std::string& className) {
    const PropertyPositions* const positions = w.propertyOrder(className);
    if (!positions) {
        return;
    }
    // The controls of a class mostly have the same settings in the same order: the last control
    // of the class (`last`) gives the order value of a setting named as the one in its place.
    SortedOrder& last = w.mSortedOrders[positions];
    std::vector<double> orders;
    orders.reserve(members.size());
    std::vector<NameSeen> names(members.size());
    int32_t offset = 0;
    for (size_t index = 0; index < members.size(); ++index) {
        const Member& member = members[index];
        if (b.Tag(member.node) != RBTag::PDef) {
            // Adding the place keeps these members in their original sequence. One that stands
            // between two settings moves behind them all.
            orders.push_back(static_cast<double>(offset) + static_cast<double>(index));
            continue;
        }
        if (offset == 0) {
            offset = kAfterSettings;
        }
        const Index nameItem = childByTag(member.node, RBTag::name);
        if (nameItem == Block::None) {
            throw NilObjectException("KeltoXMLFileWriter: property setting without 'name'");
        }
        NameSeen& name = names[index];
        name = {b.Type(nameItem), b.HasValue(nameItem), b.Value(nameItem)};
        // The value follows from the class and the name, not from the place, so an equal name item
        // can take it over without being folded and looked up.
        if (index < last.settings.size() && last.settings[index].Is(name.type, name.hasValue, name.bytes)) {
            orders.push_back(last.orders[index]);
            continue;
        }
        const std::optional<int32_t> listed = positions->Find(settingName(nameItem));
        orders.push_back(static_cast<double>(listed ? kListedBase + *listed : kUnlisted));
    }
    // Members already in their order stay as they are, without the sorter.
    if (std::adjacent_find(orders.begin(), orders.end(), std::greater_equal<>()) == orders.end()) {
        return;
    }
    // The sorter's own order for these numbers, as it sorts a tree's members by their order
    // values; the order it made for the last control of the class serves one whose values are
    // the same.
    if (last.orders != orders) {
        std::vector<OrderedIndex> ordered;
        ordered.reserve(orders.size());
        for (size_t index = 0; index < orders.size(); ++index) {
            ordered.push_back({orders[index], static_cast<uint32_t>(index)});
        }
        ZopArraySorter::SortArray(ordered, [](const OrderedIndex& first, const OrderedIndex& second) {
            return first.order < second.order;
        });
        // Each entry of places is the old index of the member to be written there. places, orders
        // and settings describe one control and are replaced together; otherwise the shortcut
        // above could pair a name with another setting's value.
        last.places.clear();
        for (const OrderedIndex& member : ordered) {
            last.places.push_back(member.index);
        }
        last.orders = std::move(orders);
        last.settings.clear();
        for (const NameSeen& name : names) {
            // The bytes are copied because the record outlives this call, while NameSeen merely
            // views them.
            last.settings.push_back({name.type, name.hasValue, std::string(name.bytes)});
        }
    }
    std::vector<Member> sorted;
    sorted.reserve(members.size());
    for (const uint32_t index : last.places) {
        sorted.push_back(members[index]);
    }
    members = std::move(sorted);
}

// The template's body is in this source file, so other sources can link only to instantiations
// made here; another block type needs its own.
template void KeltoXMLFileWriter::BlockWriter<KeltoBlockRecord>::sortProperties(std::vector<Member>&,
                                                                                const std::string&);
template void KeltoXMLFileWriter::BlockWriter<KeltoTreeBlock>::sortProperties(std::vector<Member>&,
                                                                              const std::string&);
