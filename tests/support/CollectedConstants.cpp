/*
 * Runs the constant collector over an items tree and flattens the outcome, constants or refusal,
 * into one string, so that two trees can be compared with a plain string comparison.
 */
#include "support/CollectedConstants.h"

#include "core/KeltoException.h"
#include "translation/ConstantsCollector.h"
#include "translation/WendleExporterException.h"

namespace CollectedConstants {

std::string Text(const KeltoItemsTree& tree) {
    ConstantsCollector collector([](const auto&, auto&) { return false; });
    try {
        collector.CollectFromTree(tree);
    } catch (const WendleExporterException& error) {
        return "!" + std::string(error.what());
    } catch (const KeltoException& error) {  // an item that cannot be read as the collector needs
        return "!" + error.Message();
    }
    // Built only after the whole collection has succeeded, so a refused tree yields the message
    // alone and no partial list.
    std::string text;
    for (const auto& constant : collector.Constants()) {
        text += constant.Path + "." + constant.Name + "=" + constant.DefaultValue + (constant.IsDynamic ? "*" : "");
        for (const auto& value : constant.Values) {
            text += "|" + std::to_string(value.PlatformCode()) + "," + std::to_string(value.LangCode()) + "," + value.Value();
        }
        text += "\n";
    }
    return text;
}

}  // namespace CollectedConstants
