// The order in which the members of a control group are written: the control's leading items,
// then its property settings in the order its class lists them, then the settings the list does
// not name, then the rest.

#include <algorithm>
#include <string_view>

#include "core/RBTag.h"
#include "foundation/ZopArraySorter.h"
#include "model/KeltoItem.h"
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

constexpr int32_t kListedBase = 100;
constexpr int32_t kUnlisted = 999;
constexpr int32_t kAfterSettings = 1000;

// A member of a control with its order value.
template <class Member>
struct OrderedMember {
    Member member;
    double order;
};

// The pieces of text between the delimiters, empty ones kept.
std::vector<std::string_view> split(std::string_view text, std::string_view delimiter) {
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
    const std::string_view delimiter = kPropertyOrders.find("\r\n") != std::string_view::npos ? "\r\n"
                                       : kPropertyOrders.find('\r') != std::string_view::npos ? "\r"
                                                                                              : "\n";
    propOrders.Clear();
    for (const std::string_view line : split(kPropertyOrders, delimiter)) {
        if (line.empty()) {
            continue;
        }
        const auto fields = split(line, ":");
        // Each name once, folded, at the place of its first listing.
        PropertyPositions positions;
        const auto names = split(fields.size() > 1 ? fields[1] : "", ",");
        for (size_t position = 0; position < names.size(); ++position) {
            positions.try_emplace(Strings::FoldCase(names[position]), static_cast<int32_t>(position));
        }
        propOrders.SetValue(std::string(fields[0]), std::move(positions));
    }
}

const KeltoXMLFileWriter::PropertyPositions* KeltoXMLFileWriter::propertyOrder(const std::string& className) const {
    return propOrders.HasKey(className) ? &propOrders.Value(className) : nullptr;
}

template <class Block>
const std::string& KeltoXMLFileWriter::BlockWriter<Block>::foldedName(Index name) {
    const std::string_view bytes = b.Value(name);
    // ASCII that the stream's encoding reads as ASCII is its own printable text, and folds letter
    // by letter.
    if (b.Type(name) == KeltoItem::TypeStrn && b.HasValue(name) && w.mStreamEncoding &&
        w.mStreamEncoding->KeepsASCII() && Strings::IsASCII(bytes)) {
        Strings::FoldASCII(bytes, w.mFoldedName);
    } else {
        Strings::FoldCase(printableValue(name, nullptr), w.mFoldedName);
    }
    return w.mFoldedName;
}

template <class Block>
void KeltoXMLFileWriter::BlockWriter<Block>::sortProperties(std::vector<Member>& members,
                                                            const std::string& className) {
    const PropertyPositions* const positions = w.propertyOrder(className);
    if (!positions) {
        return;
    }
    std::vector<OrderedMember<Member>> ordered;
    ordered.reserve(members.size());
    int32_t offset = 0;
    for (size_t index = 0; index < members.size(); ++index) {
        const Member& member = members[index];
        if (b.Tag(member.node) != RBTag::PDef) {
            ordered.push_back({member, static_cast<double>(offset) + static_cast<double>(index)});
            continue;
        }
        if (offset == 0) {
            offset = kAfterSettings;
        }
        const Index nameItem = b.ChildByTag(member.node, RBTag::name);
        if (nameItem == Block::None) {
            throw NilObjectException("KeltoXMLFileWriter: property setting without 'name'");
        }
        const auto listed = positions->find(foldedName(nameItem));
        const int32_t value = listed == positions->end() ? kUnlisted : kListedBase + listed->second;
        ordered.push_back({member, static_cast<double>(value)});
    }
    // Members already in their order stay as they are, without the sorter.
    const auto before = [](const auto& first, const auto& second) { return first.order < second.order; };
    if (std::adjacent_find(ordered.begin(), ordered.end(),
                           [&](const auto& first, const auto& second) { return !before(first, second); }) ==
        ordered.end()) {
        return;
    }
    // The sorter's own order for these numbers, as it sorts a tree's members by their order values.
    ZopArraySorter::SortArray(ordered, before);
    for (size_t index = 0; index < ordered.size(); ++index) {
        members[index] = ordered[index].member;
    }
}

template void KeltoXMLFileWriter::BlockWriter<KeltoBlockRecord>::sortProperties(std::vector<Member>&,
                                                                                const std::string&);
template void KeltoXMLFileWriter::BlockWriter<KeltoTreeBlock>::sortProperties(std::vector<Member>&,
                                                                              const std::string&);
