/*
 * Collects the files of one export and puts them in place as a single step. Inputs and claimed
 * names gather in lists while the export runs, and each new name is tested against them. An output
 * first claims a temporary, is written by the caller, and is then staged, which fixes its final
 * name. Commit checks the whole set, moves earlier files aside, renames the temporaries and syncs
 * the folders, undoing the renames if one fails. Discard, which the destructor also runs, deletes
 * the temporaries still listed.
 */
#include "building/KeltoExportPlan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "files/KeltoHelperPaths.h"
#include "parsing/KeltoReadLimits.h"
#include "platform/FolderItem.h"
#include "platform/Trash.h"

namespace {

const std::string kTemporaryExtension = ".rbtemp";
// Tried names per output before giving up; far beyond any folder a project lives in.
constexpr int kMaxNameAttempts = 100000;

// Compares by IsSameFile and not by pointer, so two FolderItem objects for one file count as the
// same entry.
bool contains(const std::vector<std::shared_ptr<FolderItem>>& files, const FolderItem& file) {
    return std::any_of(files.begin(), files.end(), [&](const auto& known) { return known->IsSameFile(file); });
}

// "<stem>-<n><extension>" in the folder of `file`, the extension being the name's last "." part.
std::shared_ptr<FolderItem> numbered(const FolderItem& file, const std::string& extension, int n) {
    const auto folder = file.Parent();
    if (!folder) return nullptr;
    const std::string name = file.Name();
    // Only the length of the extension is cut, so the name must end in it. "Main.rbtemp" with n =
    // 1 has 11 - 7 = 4 characters of stem and gives "Main-1.rbtemp".
    const std::string stem = name.substr(0, name.size() - extension.size());
    return folder->Child(stem + "-" + std::to_string(n) + extension);
}

std::string extensionOf(const std::string& name) {
    std::string base;
    std::string extension;
    KeltoHelper::SplitFilename(name, base, extension);
    return extension;
}

// Looks at the name itself without following a link, so a link whose target is missing still
// counts as present.
bool lstatOf(const std::string& path, struct stat& info) { return lstat(path.c_str(), &info) == 0; }

std::string reason(int error) { return std::strerror(error); }

// Makes a new name for the earlier file `final` in its own folder: a second link to it, or, where
// the file system has no links, the file itself renamed. The path taken, or "" with errno set.
std::string setAside(const FolderItem& final, bool& linked) {
    const std::string folder = final.NativePath().parent_path().string();
    // The process ID keeps two running exports from trying the same names. For "Main.txt" in
    // process 4321 the first try is ".Main.txt.4321-1.aside", in the same folder so that a plain
    // rename can bring it back.
    const std::string stem = folder + "/." + final.NativePath().filename().string() + "." + std::to_string(getpid());
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string aside = stem + "-" + std::to_string(attempt) + ".aside";
        if (link(final.NativePath().c_str(), aside.c_str()) == 0) {
            linked = true;
            return aside;
        }
        if (errno == EEXIST) continue;
        // These errors mean that a link cannot be made here, though a rename may still work. Any
        // other error ends the search, with errno still telling the caller why.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) return "";
        // Unlike link, rename silently replaces a file of the new name, so the name has to be
        // found free first.
        struct stat existing {};
        if (lstatOf(aside, existing)) continue;
        if (rename(final.NativePath().c_str(), aside.c_str()) == 0) {
            linked = false;
            return aside;
        }
        return "";
    }
    // The caller builds its message from errno, so running out of names must set it too.
    errno = EEXIST;
    return "";
}

// Syncs the folder's entries, which is what makes a rename in it last through a crash. It is best
// effort: a folder that cannot be opened is skipped, and no error reaches the caller.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    static_cast<void>(fsync(fd));  // some file systems refuse; the names are in place all the same
    close(fd);
}

}  // namespace

// After a successful Commit the list of temporaries is empty, so this removes files only for an
// export that was not committed.
KeltoExportPlan::~KeltoExportPlan() { Discard(); }

std::optional<KeltoExportPlan::Failure> KeltoExportPlan::AddInput(const std::shared_ptr<FolderItem>& file) {
    if (!file || file->NativePath().empty()) {
        return std::nullopt;
    }
    // A final name is only claimed: until the commit the file there is still the earlier one.
    if (contains(mTemporaries, *file)) {
        return Failure{"Can not read a file this export writes", file};
    }
    if (!contains(mInputs, *file)) {
        mInputs.push_back(file);
    }
    return std::nullopt;
}

bool KeltoExportPlan::IsInput(const FolderItem& file) const { return contains(mInputs, file); }

bool KeltoExportPlan::isClaimed(const FolderItem& file) const { return contains(mClaims, file); }

// With a null `own` any matching input counts. Otherwise the file the output was written from is
// left out, which lets an export write back over its own source.
bool KeltoExportPlan::isInputOtherThan(const FolderItem& file, const std::shared_ptr<FolderItem>& own) const {
    return std::any_of(mInputs.begin(), mInputs.end(), [&](const auto& input) {
        return input->IsSameFile(file) && !(own && own->IsSameFile(*input));
    });
}

std::shared_ptr<FolderItem> KeltoExportPlan::ClaimTemporary(const std::shared_ptr<FolderItem>& usual) {
    if (!usual) {
        return nullptr;
    }
    std::shared_ptr<FolderItem> temporary;
    // The order matters: the claim and input tests come before Delete, so a file this export
    // writes or reads is never removed here. A folder of that name, or a file that cannot be
    // deleted, leads to the numbered names below.
    if (!isClaimed(*usual) && !IsInput(*usual) && (!usual->Exists() || (!usual->Directory() && usual->Delete()))) {
        temporary = usual;
    }
    for (int n = 1; !temporary && n <= kMaxNameAttempts; ++n) {
        auto candidate = numbered(*usual, kTemporaryExtension, n);
        if (!candidate) return nullptr;
        // Here a file already on disk rules the name out, since nothing numbered is deleted to
        // make room.
        if (!candidate->Exists() && !isClaimed(*candidate) && !IsInput(*candidate)) temporary = std::move(candidate);
    }
    if (temporary) {
        // Entered in both lists: mClaims keeps later outputs off the name, and mTemporaries marks
        // the file for removal and makes AddInput refuse it.
        mClaims.push_back(temporary);
        mTemporaries.push_back(temporary);
    }
    return temporary;
}

std::shared_ptr<FolderItem> KeltoExportPlan::Stage(const std::shared_ptr<FolderItem>& temporary,
                                                   const std::shared_ptr<FolderItem>& wanted,
                                                   const std::shared_ptr<FolderItem>& ownInput,
                                                   const std::string& objName, uint32_t firstBlockTag) {
    if (!temporary || !wanted) {
        return nullptr;
    }
    // A file that merely exists on disk is not taken, because the commit replaces it.
    const auto isTaken = [&](const FolderItem& file) { return isClaimed(file) || isInputOtherThan(file, ownInput); };
    std::shared_ptr<FolderItem> final = isTaken(*wanted) ? nullptr : wanted;
    const std::string extension = extensionOf(wanted->Name());
    // If "Main.txt" is claimed and "Main-2.txt" is another item's input, the loop passes n = 2 and
    // settles on "Main-3.txt".
    for (int n = 2; !final && n <= kMaxNameAttempts; ++n) {
        auto candidate = numbered(*wanted, extension, n);
        if (!candidate) return nullptr;
        if (!isTaken(*candidate)) final = std::move(candidate);
    }
    if (!final) {
        return nullptr;
    }
    // Claimed at once, so that the next output wanting the same name is numbered instead of
    // overwriting this one.
    mClaims.push_back(final);
    mOutputs.push_back({temporary, final, ownInput, false});
    mByName.SetValue(objName, {final, firstBlockTag});
    return final;
}

// Acts on the last entry of mOutputs, so it must be called before another output is staged. The
// entry stays in the list and in mByName, so references to the unchanged file are still found.
void KeltoExportPlan::KeepEarlierOfLastStaged() {
    if (mOutputs.empty()) {
        return;
    }
    Output& output = mOutputs.back();
    output.keepsEarlier = true;
    output.temporary->Delete();
}

void KeltoExportPlan::KeepIncomplete(const std::shared_ptr<FolderItem>& temporary) {
    if (temporary) {
        // Discard consults this list before it deletes, so the file outlives both a failed commit
        // and the plan.
        mKept.push_back(temporary);
        // Kept under its temporary name, which was not synced when the output was closed.
        syncFolder(temporary->NativePath().parent_path().string());
    }
}

bool KeltoExportPlan::WrittenFile(const std::string& objName, std::shared_ptr<FolderItem>& file, uint32_t& tag) const {
    if (!mByName.HasKey(objName)) {
        return false;
    }
    const auto& written = mByName.Value(objName);
    file = written.first;
    tag = written.second;
    return true;
}

// Searches from the newest entry backwards, so an input written twice gives its latest output.
// Outputs staged without an input of their own are passed over.
std::shared_ptr<FolderItem> KeltoExportPlan::WrittenFrom(const FolderItem& input) const {
    const auto output = std::find_if(mOutputs.rbegin(), mOutputs.rend(), [&](const Output& staged) {
        return staged.ownInput && staged.ownInput->IsSameFile(input);
    });
    return output == mOutputs.rend() ? nullptr : output->final;
}

std::vector<std::shared_ptr<FolderItem>> KeltoExportPlan::Files() const {
    std::vector<std::shared_ptr<FolderItem>> files;
    for (const Output& output : mOutputs) {
        if (!contains(files, *output.final)) files.push_back(output.final);
    }
    return files;
}

// --- the commit ---

std::optional<KeltoExportPlan::Failure> KeltoExportPlan::checkBeforeCommit(bool toTrash) const {
    for (const Output& output : mOutputs) {
        if (output.keepsEarlier) continue;
        // No output that its own reader would refuse; every project form has the same limit.
        const uint64_t length = output.temporary->Length();
        const uint64_t limit = KeltoReadLimits::Current().projectFileBytes;
        // A length equal to the limit still passes.
        if (length > limit) {
            return Failure{KeltoReadLimits::FileTooLarge(length, limit), output.final};
        }
        // Inputs met after this output was named (externals found later in the parse) are known
        // only now.
        if (isInputOtherThan(*output.final, output.ownInput)) {
            return Failure{"Can't replace existing file", output.final};
        }
        if (!output.final->Exists()) continue;
        // An alias to a folder is let through, since the rename replaces the alias and not the
        // folder behind it.
        if (output.final->Directory() && !output.final->Alias()) {
            return Failure{"Can't replace existing file", output.final};
        }
        // Asked now because the trash is used only after the new files are in place, when the
        // commit can no longer be refused.
        if (toTrash && !output.final->TrashFolder()) {
            return Failure{"Can't replace existing file (no trash can take it)", output.final};
        }
    }
    return std::nullopt;
}

std::optional<KeltoExportPlan::Failure> KeltoExportPlan::moveEarlierAside(std::vector<Aside>& asides) const {
    for (const Output& output : mOutputs) {
        // An output with no earlier file gets no entry in `asides`; undoing it only means moving
        // it back to its temporary name.
        if (output.keepsEarlier || !output.final->Exists()) continue;
        bool linked = false;
        std::string aside = setAside(*output.final, linked);
        if (aside.empty()) {
            // Saved before rollBack, whose own system calls may overwrite errno.
            const int error = errno;
            rollBack({}, asides);
            asides.clear();
            return Failure{"Can't replace existing file (" + reason(error) + ")", output.final};
        }
        asides.push_back({output.final, std::move(aside), linked});
    }
    return std::nullopt;
}

std::optional<KeltoExportPlan::Failure> KeltoExportPlan::Commit(bool toTrash, std::vector<std::string>& warnings) {
    std::optional<Failure> failure = checkBeforeCommit(toTrash);
    std::vector<Aside> asides;
    if (!failure) {
        failure = moveEarlierAside(asides);
    }
    // Holds pointers into mOutputs, which stay valid because nothing is added to it during the
    // commit. Only outputs already renamed are listed, so rollBack leaves the others alone.
    std::vector<const Output*> placed;
    for (const Output& output : mOutputs) {
        if (failure) break;
        if (output.keepsEarlier) continue;
        const std::string temporary = output.temporary->NativePath().string();
        const std::string final = output.final->NativePath().string();
        // The new file gives the access that the file it replaces gave, no wider; a link's own
        // bits are no file's, so a replaced link leaves the new file as it was made.
        struct stat earlier {};
        if (lstatOf(final, earlier) && S_ISREG(earlier.st_mode)) {
            static_cast<void>(chmod(temporary.c_str(), earlier.st_mode & 07777));
        }
        // The rename replaces what holds the final name in one step. With a linked aside, the name
        // therefore leads to the old file or the new one at every moment.
        if (rename(temporary.c_str(), final.c_str()) != 0) {
            failure = Failure{"Can't rename file (" + reason(errno) + ")", output.temporary};
            break;
        }
        placed.push_back(&output);
    }
    if (failure) {
        // Must run before Discard: it brings the placed outputs back under their temporary names,
        // where Discard then finds and deletes them.
        rollBack(placed, asides);
        Discard();
        return failure;
    }
    // The outputs' temporaries were not synced under their names (SafeSave::FolderSync::ByCaller):
    // the final names are made durable here, and the folders the temporaries left too.
    std::set<std::string> folders;
    for (const Output& output : mOutputs) {
        folders.insert(output.final->NativePath().parent_path().string());
        folders.insert(output.temporary->NativePath().parent_path().string());
    }
    for (const auto& folder : folders) syncFolder(folder);
    mTemporaries.clear();  // they are the final files now
    dropEarlier(asides, toTrash, warnings);
    return std::nullopt;
}

void KeltoExportPlan::rollBack(const std::vector<const Output*>& placed, const std::vector<Aside>& asides) const noexcept {
    // Outputs leave the final names first, so that the earlier files can return to them without
    // overwriting an output.
    for (auto output = placed.rbegin(); output != placed.rend(); ++output) {
        rename((*output)->final->NativePath().c_str(), (*output)->temporary->NativePath().c_str());
    }
    for (auto aside = asides.rbegin(); aside != asides.rend(); ++aside) {
        const std::string final = aside->final->NativePath().string();
        struct stat atFinal {}, atAside {};
        // A second link to a file still under its own name is only dropped (rename would leave it).
        if (aside->linked && lstatOf(final, atFinal) && lstatOf(aside->asidePath, atAside) &&
            atFinal.st_dev == atAside.st_dev && atFinal.st_ino == atAside.st_ino) {
            unlink(aside->asidePath.c_str());
        } else {
            rename(aside->asidePath.c_str(), final.c_str());
        }
    }
}

void KeltoExportPlan::dropEarlier(const std::vector<Aside>& asides, bool toTrash,
                                  std::vector<std::string>& warnings) const {
    for (const Aside& aside : asides) {
        // The trash is given the final path besides the aside path, because the file now lies
        // under its ".aside" name and not the one the user knows.
        const bool gone = toTrash ? Trash::MoveToTrash(aside.asidePath, aside.final->NativePath()).has_value()
                                  : unlink(aside.asidePath.c_str()) == 0;
        // The new set is already in place, so a leftover is reported as a warning and not as a
        // failure of the commit.
        if (!gone) {
            warnings.push_back("The earlier file \"" + aside.final->Name() + "\" could not be " +
                               (toTrash ? "moved to the trash" : "removed") + "; it was kept as \"" +
                               aside.asidePath + "\"");
        }
    }
}

void KeltoExportPlan::Discard() noexcept {
    for (const auto& temporary : mTemporaries) {
        if (!contains(mKept, *temporary)) {
            temporary->Delete();
        }
    }
    // Emptied so that a second call, such as the destructor's after a failed commit, finds nothing
    // to delete.
    mTemporaries.clear();
}
