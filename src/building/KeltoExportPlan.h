#pragma once
// The plan of one export: every output file of it is staged first and all of them are put in
// place together at the end, so an export leaves its folders holding the earlier set of files or
// the new one, never a mix, and never replaces a file that the export reads.
//
// The main project's processor owns the plan; the processors of its external items reach it
// through their main-project link. Over the export the plan keeps:
// - every input met so far (the files the writers read, and the files the project refers to);
// - every name claimed: each output's temporary file, unique within the export, and, once the
//   output is complete, its final file;
// - the outputs in the order they were staged, each with the name of its item (the written-files
//   table through which references to written externals are found).
//
// Naming rules:
// - A temporary takes the usual ".rbtemp" name when no output of this export claims it and it is
//   no input; a file of that name left by an earlier run is removed first. Otherwise the first
//   "<stem>-N.rbtemp" that is claimed by nothing, no input and not on disk.
// - A final name that another input or another claim already holds gets the next name free of
//   both, "<stem>-2<ext>", "<stem>-3<ext>", ...; the output's own input is no obstacle (it was
//   read completely before). A file of that name that is none of these (the output of an earlier
//   run) is replaced by the commit.
//
// The commit (Commit): first every check that must hold before anything is replaced
// (checkBeforeCommit: no final name is an input of the export but its own output's, no earlier
// file is a folder, a trash can take each earlier file when the trash is asked for). Then each
// earlier file is moved aside (a second link to it, else a rename), every output takes its final
// name (carrying the earlier file's permission bits; a link is replaced, its target left alone),
// and on any failure the outputs go back to their temporary names and the earlier files back in
// place. After the last rename the outputs' folders are synced, which makes the final names
// durable (the outputs' bytes were synced when they were closed; their temporary names were not,
// as no committed file keeps one). Only then are the earlier files moved to the trash
// (restorable to their own place) or removed. Whatever is not committed (a failure, Discard, the plan's end) is removed,
// except an incomplete output kept on purpose (KeepIncomplete).
//
// Problems come back as KeltoExportPlan::Failure (message and file); the processor turns them into
// its own KeltoException.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/TextDict.h"

class FolderItem;

class KeltoExportPlan {
public:
    // A step of the plan that cannot be done: the message and the file concerned.
    struct Failure {
        std::string message;
        std::shared_ptr<FolderItem> file;
    };

    KeltoExportPlan() = default;
    ~KeltoExportPlan();
    KeltoExportPlan(const KeltoExportPlan&) = delete;
    KeltoExportPlan& operator=(const KeltoExportPlan&) = delete;

    // Notes an input of the export; nullptr is ignored. A Failure "Can not read a file this export
    // writes" when the file is one of the export's temporaries (it holds output already).
    std::optional<Failure> AddInput(const std::shared_ptr<FolderItem>& file);
    bool IsInput(const FolderItem& file) const;

    // Claims the temporary file for an output whose usual temporary file is `usual` (see the
    // naming rules); nullptr when no name can be found in its folder.
    std::shared_ptr<FolderItem> ClaimTemporary(const std::shared_ptr<FolderItem>& usual);

    // Stages the complete output held in `temporary` (claimed by ClaimTemporary) for the final
    // file `wanted`; `ownInput` is the input it was written from (may be nullptr). The final file,
    // decided and claimed now (see the naming rules), is recorded under objName (case ignored; a
    // later output of the same name takes the entry) with the first block's tag. nullptr when no
    // free name can be found.
    std::shared_ptr<FolderItem> Stage(const std::shared_ptr<FolderItem>& temporary,
                                      const std::shared_ptr<FolderItem>& wanted,
                                      const std::shared_ptr<FolderItem>& ownInput, const std::string& objName,
                                      uint32_t firstBlockTag);
    // Turns the output last staged into one that keeps its earlier final file as it is (an
    // unchanged external item): its temporary is removed now and the commit leaves the file alone.
    void KeepEarlierOfLastStaged();
    // An incomplete output that stays under its temporary name: never committed, never removed;
    // its folder is synced, so that the name survives a crash.
    void KeepIncomplete(const std::shared_ptr<FolderItem>& temporary);

    // The final file and first block tag recorded under objName (case ignored).
    bool WrittenFile(const std::string& objName, std::shared_ptr<FolderItem>& file, uint32_t& tag) const;
    // The final file of the output last staged from `input`; nullptr when none was.
    std::shared_ptr<FolderItem> WrittenFrom(const FolderItem& input) const;
    // The final file of every staged output, each once, in the order they were staged.
    std::vector<std::shared_ptr<FolderItem>> Files() const;

    // Puts every staged output in place (see the commit above); earlier files go to the trash with
    // toTrash, else they are removed. Returns the failure that left every folder as it was, with
    // the temporaries removed. `warnings` receives what could not be tidied after the commit (an
    // earlier file that neither the trash nor removal took stays beside its folder, named).
    std::optional<Failure> Commit(bool toTrash, std::vector<std::string>& warnings);
    // Removes every temporary not kept on purpose; nothing is put in place.
    void Discard() noexcept;

private:
    struct Output {
        std::shared_ptr<FolderItem> temporary;
        std::shared_ptr<FolderItem> final;
        std::shared_ptr<FolderItem> ownInput;
        bool keepsEarlier = false;  // the final file stays as it is; nothing to put in place
    };
    // An earlier final file moved aside while the outputs are put in place.
    struct Aside {
        std::shared_ptr<FolderItem> final;
        std::string asidePath;
        bool linked;  // a second link: the earlier file also stays under its name until replaced
    };

    bool isClaimed(const FolderItem& file) const;
    bool isInputOtherThan(const FolderItem& file, const std::shared_ptr<FolderItem>& own) const;
    std::optional<Failure> checkBeforeCommit(bool toTrash) const;
    // Moves each earlier final file aside; a failure leaves nothing moved.
    std::optional<Failure> moveEarlierAside(std::vector<Aside>& asides) const;
    // Undoes a commit begun: outputs back to their temporary names, earlier files back in place.
    void rollBack(const std::vector<const Output*>& placed, const std::vector<Aside>& asides) const noexcept;
    // The earlier files, to the trash or removed, once the new set is in place.
    void dropEarlier(const std::vector<Aside>& asides, bool toTrash, std::vector<std::string>& warnings) const;

    std::vector<std::shared_ptr<FolderItem>> mInputs;
    std::vector<std::shared_ptr<FolderItem>> mClaims;  // temporaries and finals
    std::vector<std::shared_ptr<FolderItem>> mTemporaries;  // to remove unless committed
    std::vector<std::shared_ptr<FolderItem>> mKept;         // incomplete outputs kept on purpose
    std::vector<Output> mOutputs;
    TextDict<std::pair<std::shared_ptr<FolderItem>, uint32_t>> mByName;
};
