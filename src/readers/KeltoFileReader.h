#pragma once
// The reader facade: a parser that stands for whichever reader recognises a file. Open chooses
// the reader (KeltoSupport::NewFileParser) and Parse forwards to it, so callers read binary, XML,
// text and vault projects alike. The same opened facade can be parsed any number of times.
//
// Without a chosen reader it still gives parsers for external files (CloneForExternalsParsing)
// and answers LocateExternalItem, which is what the externals includer asks of it.
//
// Open answers only True or False; when a reader recognised the file but could not open it (a
// damaged vault contents file, a file past the limits of KeltoReadLimits), the reason is kept
// beside the answer (OpenFailure), so that the caller can tell the user why.

#include <exception>
#include <memory>

#include "events/KeltoParsing.h"

class KeltoFileReader : public KeltoParsing {
public:
    // Chooses the reader anew (also when that gives none) and opens the file with it. False for a
    // nullptr, missing or unrecognised file and for any failure while opening; never raises.
    bool Open(const std::shared_ptr<FolderItem>& file) override;
    // Why the last Open answered False for a file that a reader recognised: the exception that
    // reader's Open raised (a KeltoException, or another RuntimeException). nullptr after an Open
    // that succeeded, for a file that no reader recognised, and before any Open.
    std::exception_ptr OpenFailure() const { return mOpenFailure; }
    // Forwards to the chosen reader and returns `processor`. KeltoException "'options' can only
    // be used with KeltoItemsTree.Parse (in class: KeltoFileReader.Parse)" for options;
    // NilObjectException without a chosen reader. The reader's and processor's exceptions pass.
    std::shared_ptr<KeltoProcessing> Parse(const std::shared_ptr<KeltoProcessing>& processor,
                                           const std::shared_ptr<KeltoParseResults>& results, int32_t mode,
                                           const std::shared_ptr<KeltoItemsTreeParseOptions>& options,
                                           const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment) override;
    // A new reader that recognises the file, not opened; nullptr when none does.
    std::shared_ptr<KeltoParsing> CloneForExternalsParsing(const std::shared_ptr<FolderItem>& file) override;
    // The facade finds no external files itself: False, `file` unchanged.
    bool LocateExternalItem(const std::string& name, const std::string& fileName,
                            const std::vector<KeltoPathEntry>& paths, std::shared_ptr<FolderItem>& file) override;
    bool CanParseExternals() const override { return false; }
    // Forwarded; NilObjectException without a chosen reader.
    void SetExternalObjectName(const std::string& name) override;
    // Chooses the reader anew, like Open, and answers its CanOpen; never raises.
    bool CanOpen(const std::shared_ptr<FolderItem>& file) override;
    // The chosen reader's format; 0 (no format) without one.
    int32_t InputFormat() const override;
    // Forwarded; NilObjectException without a chosen reader.
    bool IsMainPrjFile() const override;

private:
    // The chosen reader; NilObjectException without one.
    KeltoParsing& chosen() const;

    std::shared_ptr<KeltoParsing> theParser;
    std::exception_ptr mOpenFailure;
};
