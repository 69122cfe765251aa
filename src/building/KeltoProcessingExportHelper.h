#pragma once
// The base class of every processor that produces something from a parse-event stream: the tree
// builder and the project file writers. Beside the processor base it holds the export options,
// the link from a processor of one external file to the main project's processor, and the set of
// tags that name stored file references of external items.
//
// It is abstract: each concrete processor implements the KeltoProcessing operations it needs
// (ProcessItem always) and calls this constructor first.

#include <cstdint>
#include <memory>
#include <set>

#include "model/KeltoProcessing.h"
#include "model/KeltoProcessingHelper.h"

class KeltoExportOptions;
class KeltoItemsTree;

class KeltoProcessingExportHelper : public KeltoProcessing, public KeltoProcessingHelper {
public:
    // Links a processor of one external file to the main project's processor and to the
    // external's items tree; either may be nullptr. The link is strong: the main project's
    // processor never refers to the processors of its externals, so no cycle arises.
    virtual void SetMainProjectProcessor(std::shared_ptr<KeltoProcessingExportHelper> main,
                                         std::shared_ptr<KeltoItemsTree> tree);
    // The main project's processor; nullptr for the main project's own processor.
    virtual std::shared_ptr<KeltoProcessingExportHelper> MainProjectProcessor() const;

    // Drops the main-project link and the external's tree.
    void ExternalsProcessingFinished() override;

protected:
    KeltoProcessingExportHelper();

    // Stores the object itself (shared, not copied), replacing an earlier one.
    virtual void SetExportOptions(std::shared_ptr<KeltoExportOptions> options);

    // The format code of the file a writer produces. Every writer replaces it; here it raises
    // KeltoException "need overwriting".
    virtual int32_t FileFormat() const;

    std::shared_ptr<KeltoExportOptions> mExportOptions;  // nullptr until SetExportOptions
    // The path kinds of an external item's file reference: 'alis', 'svin', 'ppth', 'path'.
    std::set<uint32_t> pathTags;
    // The tree of the external item this processor handles; nullptr otherwise.
    std::shared_ptr<KeltoItemsTree> mInputTree;

private:
    std::shared_ptr<KeltoProcessingExportHelper> mainProject;
};
