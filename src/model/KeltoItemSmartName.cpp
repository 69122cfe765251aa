// The display name of a KeltoItem: which child names an item depends on its tag.

#include "declarations/MethodDeclaration.h"
#include "model/KeltoItem.h"
#include "platform/RuntimeException.h"

namespace {

// The display text of a child that must be there.
std::string textOf(const std::shared_ptr<KeltoItem>& item, const char* what) {
    if (!item) {
        throw NilObjectException(std::string("KeltoItem.SmartName: no ") + what + " item");
    }
    return item->PrintableValue(nullptr, false);
}

// A property's name is its declaration up to the first "(" or blank: "Items(10) As String" is Items.
std::string declaredName(const std::string& declaration) {
    // Without a "(" or blank, find_first_of gives npos and substr keeps the whole declaration; one
    // that starts with a blank gives an empty name.
    return declaration.substr(0, declaration.find_first_of("( \t"));
}

}  // namespace

// Works in two stages: the tag selects how the name is built from the children, then an empty
// result falls back to a hidden Name child. An item without children goes straight to the second
// stage.
std::string KeltoItem::SmartName() const {
    std::string name;
    if (HasChildren()) {
        switch (mTag) {
            case RBTag::Ctrl:
            case RBTag::Code("AXCl"):
                // Gives an empty text when no property matches, which leads on to the hidden name
                // below.
                name = ChildPropertyAsText("Name");
                break;
            case RBTag::Meth:
            case RBTag::Code("Hook"):
            case RBTag::Code("XMth"):
            case RBTag::Code("Dmth"):
                // All three children are required: textOf throws for a missing one, so a method is
                // never shown with part of its signature.
                name = MethodDeclaration::SimpleDeclaration(textOf(ChildByTag(RBTag::name, false), "'name'"),
                                                            textOf(ChildByTag(RBTag::Code("parm"), false), "'parm'"),
                                                            textOf(ChildByTag(RBTag::Code("rslt"), false), "'rslt'"));
                break;
            case RBTag::Code("HIns"): {
                const auto source = ChildByTag(RBTag::sorc, false);
                if (!source) {
                    throw NilObjectException("KeltoItem.SmartName: hook instance without source");
                }
                // The name comes from two levels down: the hook's sorc child, then that item's
                // srcl child, whose text is parsed as a declaration.
                const std::string firstLine = textOf(source->ChildByTag(RBTag::srcl, false), "'srcl'");
                name = MethodDeclaration(firstLine, false).SimpleDeclaration();
                break;
            }
            default:
                name = nameByChild();
                break;
        }
    }
    if (name.empty()) {
        if (const auto hiddenName = ChildByTag(RBTag::Name, hiddenChildren(), false)) {
            name = hiddenName->PrintableValue(nullptr, false);
        }
    }
    return name;
}

// RBTag::Name and RBTag::name are different tags; the capitalised one is preferred, and the choice
// by item tag applies only when both are absent.
std::string KeltoItem::nameByChild() const {
    auto nameItem = ChildByTag(RBTag::Name, false);
    if (!nameItem) {
        nameItem = ChildByTag(RBTag::name, false);
    }
    if (!nameItem) {
        switch (mTag) {
            case RBTag::ZeRE:
                // The project is named after its first block.
                nameItem = visible().front()->ChildByTag(RBTag::Name, false);
                break;
            case RBTag::Prop:
                // Best effort: a property without a readable declaration stays unnamed.
                try {
                    return declaredName(textOf(ChildByTag(RBTag::decl, false), "'decl'"));
                } catch (const EndException&) {
                    // Handlers are tried in order, so this one stands first: an EndException must
                    // reach the caller and not end as an unnamed property.
                    throw;
                } catch (const RuntimeException&) {
                    return "";
                }
            case RBTag::Code("Bind"):
                nameItem = ChildByTag(RBTag::type, false);
                break;
            case RBTag::CPrs:
                return "Set";
            case RBTag::CPrg:
                return "Get";
            default:
                // An encrypted block with hidden children gives an empty text on purpose of the
                // fallback: SmartName then looks for a Name among them, which the placeholder
                // would prevent.
                return IsEncryptedBlock() && hiddenChildren().empty() ? "<encrypted>" : "";
        }
    }
    return nameItem ? nameItem->PrintableValue(nullptr, false) : "";
}
