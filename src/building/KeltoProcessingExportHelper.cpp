#include "building/KeltoProcessingExportHelper.h"

#include "building/KeltoExportOptions.h"
#include "model/RBTag.h"

KeltoProcessingExportHelper::KeltoProcessingExportHelper()
    : pathTags{RBTag::Code("alis"), RBTag::Code("svin"), RBTag::Code("ppth"), RBTag::Code("path")} {}

void KeltoProcessingExportHelper::SetMainProjectProcessor(std::shared_ptr<KeltoProcessingExportHelper> main,
                                                          std::shared_ptr<KeltoItemsTree> tree) {
    mainProject = std::move(main);
    mInputTree = std::move(tree);
}

std::shared_ptr<KeltoProcessingExportHelper> KeltoProcessingExportHelper::MainProjectProcessor() const {
    return mainProject;
}

void KeltoProcessingExportHelper::ExternalsProcessingFinished() { SetMainProjectProcessor(nullptr, nullptr); }

void KeltoProcessingExportHelper::SetExportOptions(std::shared_ptr<KeltoExportOptions> options) {
    mExportOptions = std::move(options);
}

int32_t KeltoProcessingExportHelper::FileFormat() const { raiseExc("need overwriting"); }
