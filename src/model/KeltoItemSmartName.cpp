// The display name of a KeltoItem: which child names an item depends on its tag.

#include "model/KeltoItem.h"
#include "model/MethodDeclaration.h"
#include "platform/RuntimeException.h"

namespace {

constexpr uint32_t kObjName = RBTag::Code("Name");
constexpr uint32_t kItemName = RBTag::Code("name");

// The display text of a child that must be there.
std::string textOf(const std::shared_ptr<KeltoItem>& item, const char* what) {
    if (!item) {
        throw NilObjectException(std::string("KeltoItem.SmartName: no ") + what + " item");
    }
    return item->PrintableValue(nullptr, false);
}

// A property's name is its declaration up to the first "(" or blank: "Items(10) As String" is Items.
std::string declaredName(const std::string& declaration) {
    return declaration.substr(0, declaration.find_first_of("( \t"));
}

}  // namespace

std::string KeltoItem::SmartName() const {
    std::string name;
    if (HasChildren()) {
        switch (mTag) {
            case RBTag::Code("Ctrl"):
            case RBTag::Code("AXCl"):
                name = ChildPropertyAsText("Name");
                break;
            case RBTag::Code("Meth"):
            case RBTag::Code("Hook"):
            case RBTag::Code("XMth"):
            case RBTag::Code("Dmth"):
                name = MethodDeclaration::SimpleDeclaration(textOf(ChildByTag(kItemName, false), "'name'"),
                                                            textOf(ChildByTag(RBTag::Code("parm"), false), "'parm'"),
                                                            textOf(ChildByTag(RBTag::Code("rslt"), false), "'rslt'"));
                break;
            case RBTag::Code("HIns"): {
                const auto source = ChildByTag(RBTag::Code("sorc"), false);
                if (!source) {
                    throw NilObjectException("KeltoItem.SmartName: hook instance without source");
                }
                const std::string firstLine = textOf(source->ChildByTag(RBTag::Code("srcl"), false), "'srcl'");
                name = MethodDeclaration(firstLine, false).SimpleDeclaration();
                break;
            }
            default:
                name = nameByChild();
                break;
        }
    }
    if (name.empty()) {
        if (const auto hiddenName = ChildByTag(kObjName, hiddenChildren(), false)) {
            name = hiddenName->PrintableValue(nullptr, false);
        }
    }
    return name;
}

std::string KeltoItem::nameByChild() const {
    auto nameItem = ChildByTag(kObjName, false);
    if (!nameItem) {
        nameItem = ChildByTag(kItemName, false);
    }
    if (!nameItem) {
        switch (mTag) {
            case RBTag::ZeRE:
                // The project is named after its first block.
                nameItem = visible().front()->ChildByTag(kObjName, false);
                break;
            case RBTag::Code("Prop"):
                // Best effort: a property without a readable declaration stays unnamed.
                try {
                    return declaredName(textOf(ChildByTag(RBTag::Code("decl"), false), "'decl'"));
                } catch (const EndException&) {
                    throw;
                } catch (const RuntimeException&) {
                    return "";
                }
            case RBTag::Code("Bind"):
                nameItem = ChildByTag(RBTag::Code("type"), false);
                break;
            case RBTag::Code("CPrs"):
                return "Set";
            case RBTag::Code("CPrg"):
                return "Get";
            default:
                return IsEncryptedBlock() && hiddenChildren().empty() ? "<encrypted>" : "";
        }
    }
    return nameItem ? nameItem->PrintableValue(nullptr, false) : "";
}
