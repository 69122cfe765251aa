/*
 * Checks listing and searching of a folder tree through an iterator that hands out its results in
 * batches. The fixture opens an iterator on the tree's root and calls a supplied query again and
 * again until it reports the end, collecting paths and batch sizes; listing and searching differ
 * in that query. The results are compared with sets that EntriesWhere computes from lstat. Other
 * tests cover the failure answers, the logging, the lifetime of iterators and references, and a
 * time limit driven by a clock of the test's own.
 */
#include "foundation/MacFSIterator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "MacFSCatalogFixture.h"
#include "foundation/MacFSCatalogBulkInfo.h"
#include "foundation/MacFSRef.h"
#include "foundation/MacFSSearchParams.h"
#include "platform/Catalog.h"
#include "platform/Clock.h"
#include "platform/FileManager.h"
#include "platform/FileRefTable.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"

namespace fs = std::filesystem;
using namespace MacFS;

namespace {

// kSelectRefs has to be part of this, because walk() turns entries back into paths through Ref().
constexpr int32_t kInfosRefsNames =
    CatalogBulkInfo::kSelectInfos | CatalogBulkInfo::kSelectRefs | CatalogBulkInfo::kSelectNames;
constexpr int32_t kWhich = kFSCatInfoNodeFlags | kFSCatInfoNodeID | kFSCatInfoParentDirID | kFSCatInfoPermissions;

// Seconds since 1904 (UTC) of a POSIX time, as a date.
Date dateOf(time_t posixSeconds) { return Date(static_cast<double>(posixSeconds) + Date::kSecondsFrom1904To1970, 0.0); }

// Collects whole iterations over the tree the base class builds. list() and search() supply a
// query and walk() drives it, so a new kind of query needs just another lambda that passes the
// changed and ended flags through.
class MacFSIteratorTest : public MacFSCatalogTest {
protected:
    // The counts have one number for each batch that came back, an empty last one included, so
    // their length tells how many calls the walk took.
    struct Walked {
        std::vector<std::string> paths;  // relative, in the order delivered
        std::vector<int32_t> counts;     // per batch
    };

    // Every batch of a bulk iteration (or a search, when `search` is given) until it ends.
    Walked walk(bool subtree, int32_t batch, const std::function<std::shared_ptr<CatalogBulkInfo>(Iterator&, bool&, bool&)>& next) {
        Walked walked;
        const auto iterator = RefTo("")->NewIterator(subtree);
        EXPECT_TRUE(iterator);
        if (!iterator) return walked;
        bool changed = false;
        bool ended = false;
        // The query sets ended, which stops the loop. The guard keeps a query that never reports
        // the end from hanging the test, and the check after the loop then fails.
        for (int guard = 0; !ended && guard < 1000; ++guard) {
            const auto info = next(*iterator, changed, ended);
            EXPECT_TRUE(info);
            if (!info) break;
            EXPECT_LE(info->Count(), batch);
            walked.counts.push_back(info->Count());
            for (int32_t i = 1; i <= info->Count(); ++i) walked.paths.push_back(Relative(*info->Ref(i)));
        }
        EXPECT_TRUE(ended);
        return walked;
    }

    Walked list(bool subtree, int32_t batch) {
        return walk(subtree, batch, [batch](Iterator& iterator, bool& changed, bool& ended) {
            return iterator.GetCatalogInfo(batch, kInfosRefsNames, kWhich, changed, ended);
        });
    }

    // The result is a set, so order and duplicates are lost here; the test with batches of one
    // compares the raw path list to catch an entry delivered twice.
    std::set<std::string> search(const std::shared_ptr<SearchParams>& params, int32_t batch = 50) {
        const Walked walked = walk(true, batch, [&](Iterator& iterator, bool& changed, bool& ended) {
            return iterator.CatalogSearch(batch, params, kInfosRefsNames, kWhich, changed, ended);
        });
        return {walked.paths.begin(), walked.paths.end()};
    }

    static std::string nameOf(const std::string& relative) { return fs::path(relative).filename().string(); }
};

TEST_F(MacFSIteratorTest, AFolderIsListedInBatchesInNameOrder) {
    const Walked walked = list(false, 3);
    // Upper case sorts before lower case: 'A' is 0x41 and 'a' is 0x61, so App.app comes first.
    const std::vector<std::string> expected{"App.app", "a.txt", "big.bin", "hard", "link", "run", "sub"};
    EXPECT_EQ(walked.paths, expected);
    EXPECT_EQ(walked.counts, (std::vector<int32_t>{3, 3, 1})) << "the last batch holds what was left";

    // A batch filled by the seventh entry does not yet report the end, so one more call is needed
    // to learn it. Callers must therefore loop on the ended flag and accept a count of 0.
    const Walked exact = list(false, 7);
    EXPECT_EQ(exact.counts, (std::vector<int32_t>{7, 0})) << "a full batch, then an empty last one";
}

TEST_F(MacFSIteratorTest, EntriesCarryWhatStatSays) {
    const auto iterator = RefTo("")->NewIterator(false);
    ASSERT_TRUE(iterator);
    // Both flags start out as the opposite of what is expected, so the checks below prove that the
    // call writes them.
    bool changed = true, ended = false;
    const auto info = iterator->GetCatalogInfo(20, kInfosRefsNames | CatalogBulkInfo::kSelectSpecs, kWhich, changed, ended);
    ASSERT_TRUE(info);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(changed);
    ASSERT_EQ(info->Count(), 7);
    const uint32_t rootID = Catalog::FoldInode(Lstat(mRoot).st_ino);
    for (int32_t i = 1; i <= info->Count(); ++i) {
        const std::string name = info->Name(i);
        SCOPED_TRACE(name);
        const struct stat status = Lstat(Path(name));
        EXPECT_EQ(info->NodeID(i), Catalog::FoldInode(status.st_ino));
        EXPECT_EQ(info->CatInfo(i).parentDirID, rootID);
        EXPECT_EQ(info->IsDirectory(i), S_ISDIR(status.st_mode));
        EXPECT_EQ(info->IsHardLink(i), name == "a.txt" || name == "hard");
        EXPECT_FALSE(info->IsLocked(i));
        // The inode ID is filled for hard-linked items alone, where it equals the node ID; a.txt
        // and hard therefore give the same number.
        EXPECT_EQ(info->InodeID(i), info->IsHardLink(i) ? info->NodeID(i) : 0u);
        EXPECT_EQ(info->CatInfo(i).permissions.ownerID, status.st_uid);
        EXPECT_EQ(info->Ref(i)->MakePath(), Path(name).string());
        EXPECT_EQ(FSSpec::Read(*info->Spec(i), 0).Name(), name);
    }
}

TEST_F(MacFSIteratorTest, ASubtreeIsWalkedWithoutFollowingLinks) {
    const Walked walked = list(true, 4);
    const std::set<std::string> delivered(walked.paths.begin(), walked.paths.end());
    // A repeated path would make the set smaller than the list: ten paths with one repeat leave
    // nine.
    EXPECT_EQ(delivered.size(), walked.paths.size()) << "no entry twice";
    EXPECT_EQ(delivered, EntriesWhere([](const std::string&, const struct stat&) { return true; }));
    EXPECT_TRUE(delivered.count("link"));
    EXPECT_FALSE(delivered.count("link/nested")) << "the link to sub is not followed";
    // Depth first: a folder's contents follow it.
    const auto at = [&](const std::string& path) { return std::find(walked.paths.begin(), walked.paths.end(), path); };
    EXPECT_LT(at("sub"), at("sub/nested"));
    EXPECT_LT(at("sub/nested"), at("sub/nested/deep.rbp"));
}

TEST_F(MacFSIteratorTest, TheContainerChangedFlagTellsOfNewEntries) {
    const auto iterator = RefTo("")->NewIterator(false);
    bool changed = true, ended = false;
    ASSERT_TRUE(iterator->GetCatalogInfo(1, 0, 0, changed, ended));
    EXPECT_FALSE(changed);
    // The first call fetched one entry of seven and left the iteration open. The new file alters
    // the listed folder between two calls, and the flag reports this on the next one.
    mTemp.Write("new", "n");
    ASSERT_TRUE(iterator->GetCatalogInfo(1, 0, 0, changed, ended));
    EXPECT_TRUE(changed);
}

TEST_F(MacFSIteratorTest, ABufferSelectionOfZeroStillCounts) {
    const auto iterator = RefTo("sub")->NewIterator(true);
    bool changed = false, ended = false;
    const auto info = iterator->GetCatalogInfo(10, 0, kWhich, changed, ended);
    ASSERT_TRUE(info);
    // The entries .hidden, nested and nested/deep.rbp make 3: in a subtree walk the contents of
    // nested count, while the starting folder sub does not.
    EXPECT_EQ(info->Count(), 3);
    EXPECT_FALSE(info->mInfos || info->mRefs || info->mSpecs || info->mNames);
    EXPECT_THROW(info->Name(1), NilObjectException);
}

TEST_F(MacFSIteratorTest, OpeningFailsForWhatIsNoFolder) {
    const size_t open = FileManager::OpenIterators();
    EXPECT_EQ(RefTo("a.txt")->NewIterator(false), nullptr);
    EXPECT_EQ(RefTo("link")->NewIterator(true), nullptr) << "a link to a folder is not followed";
    // The constructor throws where NewIterator answers nil for the same item.
    EXPECT_THROW(Iterator(*RefTo("a.txt"), kFSIterateFlat), NilObjectException);
    EXPECT_THROW(Iterator(Ref(), kFSIterateFlat), NilObjectException);
    // The folder is a valid one here, so the refusal comes from the flags value.
    EXPECT_THROW(Iterator(*RefTo("sub"), 7), NilObjectException);
    {
        Iterator iterator(*RefTo("sub"), kFSIterateFlat);
        EXPECT_NE(iterator.Handle(), 0u);
        EXPECT_EQ(FileManager::OpenIterators(), open + 1);
    }
    EXPECT_EQ(FileManager::OpenIterators(), open) << "destroying an iterator closes it";
}

TEST_F(MacFSIteratorTest, AFailedBulkQueryAnswersNilAndLogsNothing) {
    RecordingLogSink log;
    // Redirects logging to the sink until the end of the test. The sink has to outlive the
    // override; being declared first, it is destroyed last.
    const ScopedLogOverride override(log);
    const auto iterator = RefTo("")->NewIterator(false);
    bool changed = false, ended = false;
    EXPECT_EQ(iterator->GetCatalogInfo(0, kInfosRefsNames, kWhich, changed, ended), nullptr);
    // A failure also sets ended, so a loop that waits for it stops even though no batch came back.
    EXPECT_TRUE(ended);
    EXPECT_EQ(iterator->GetCatalogInfo(-5, 0, kWhich, changed, ended), nullptr);
    EXPECT_TRUE(log.Entries.empty());
}

TEST_F(MacFSIteratorTest, ReferencesOfABatchKeepTheirEntriesOnlyWhileTheyLive) {
    const size_t before = FileRefs::LiveEntries();
    std::shared_ptr<Ref> kept;
    {
        const auto iterator = RefTo("")->NewIterator(true);
        bool changed = false, ended = false;
        const auto info = iterator->GetCatalogInfo(100, CatalogBulkInfo::kSelectRefs, 0, changed, ended);
        ASSERT_TRUE(info);
        // The tree has ten entries, and a.txt and hard share one in the table, so the bound leaves
        // room to spare.
        EXPECT_GT(FileRefs::LiveEntries(), before + 5);
        kept = info->Ref(1);
    }
    // Iterator and batch are gone by now, so the one entry still alive belongs to the kept
    // reference, the first of the walk.
    EXPECT_EQ(FileRefs::LiveEntries(), before + 1);
    EXPECT_EQ(kept->MakePath(), Path("App.app").string());
    kept.reset();
    EXPECT_EQ(FileRefs::LiveEntries(), before);
}

TEST_F(MacFSIteratorTest, ASearchMatchesWhatStatSays) {
    using Configure = std::function<void(SearchParams&)>;
    using Wanted = std::function<bool(const std::string&, const struct stat&)>;
    const auto name = [](const std::string& relative) { return nameOf(relative); };
    // Each row pairs the criteria to set with a predicate that states the same condition in terms
    // of lstat, so the expected set follows the tree instead of being spelled out. A size
    // criterion leaves folders out, as the S_ISDIR tests show, and negating it brings them back
    // in.
    const struct {
        const char* what;
        Configure configure;
        Wanted wanted;
    } cases[] = {
        {"no criteria", [](SearchParams&) {}, [](auto&, auto&) { return true; }},
        {"part of the name, case ignored", [](SearchParams& p) { p.SetName("TXT", true); },
         [&](auto& path, auto&) { return name(path) == "a.txt"; }},
        {"the whole name, case ignored", [](SearchParams& p) { p.SetName("DEEP.RBP", false); },
         [&](auto& path, auto&) { return name(path) == "deep.rbp"; }},
        {"a part is no whole name", [](SearchParams& p) { p.SetName("deep", false); }, [](auto&, auto&) { return false; }},
        {"a size range", [](SearchParams& p) { p.SetSizeRange(100, 3000); },
         [](auto&, auto& s) { return !S_ISDIR(s.st_mode) && s.st_size >= 100 && s.st_size <= 3000; }},
        {"empty files", [](SearchParams& p) { p.SetSizeRange(0, 0); },
         [](auto&, auto& s) { return !S_ISDIR(s.st_mode) && s.st_size == 0; }},
        {"a date range, the upper bound left out",
         [](SearchParams& p) { p.SetModificationDateRange(dateOf(k2005), dateOf(k2015)); },
         [](auto&, auto& s) { return s.st_mtim.tv_sec >= k2005 && s.st_mtim.tv_sec < k2015; }},
        {"an upper date only", [](SearchParams& p) { p.SetModificationDateRange(std::nullopt, dateOf(k2010June)); },
         [](auto&, auto& s) { return s.st_mtim.tv_sec < k2010June; }},
        {"a lower date only", [](SearchParams& p) { p.SetModificationDateRange(dateOf(k2010June), std::nullopt); },
         [](auto&, auto& s) { return s.st_mtim.tv_sec >= k2010June; }},
        {"folders only", [](SearchParams& p) { p.SetFindFolder(true); }, [](auto&, auto& s) { return S_ISDIR(s.st_mode); }},
        {"files only", [](SearchParams& p) { p.SetFindFolder(false); }, [](auto&, auto& s) { return !S_ISDIR(s.st_mode); }},
        {"not files", [](SearchParams& p) { p.SetFindFolder(false), p.SetNegatedSearch(true); },
         [](auto&, auto& s) { return S_ISDIR(s.st_mode); }},
        {"names without txt", [](SearchParams& p) { p.SetName("txt", true), p.SetNegatedSearch(true); },
         [&](auto& path, auto&) { return name(path) != "a.txt"; }},
        {"files in a size range, negated", [](SearchParams& p) { p.SetSizeRange(1, 10), p.SetNegatedSearch(true); },
         [](auto&, auto& s) { return S_ISDIR(s.st_mode) || s.st_size < 1 || s.st_size > 10; }},
        {"our own items", [](SearchParams& p) { p.SetUID(getuid()), p.SetGID(getgid()); },
         [](auto&, auto& s) { return s.st_uid == getuid() && s.st_gid == getgid(); }},
        {"another owner's", [](SearchParams& p) { p.SetUID(getuid() + 1); }, [](auto&, auto&) { return false; }},
        {"small files modified before 2005 whose name holds a dot",
         [](SearchParams& p) {
             // Criteria combine with a logical and. Here a.txt alone passes: it holds a dot, has 5
             // bytes and dates from 2000, while hard has the same size and date but no dot.
             p.SetName(".", true), p.SetSizeRange(1, 50), p.SetModificationDateRange(std::nullopt, dateOf(k2005));
         },
         [&](auto& path, auto& s) {
             return name(path).find('.') != std::string::npos && !S_ISDIR(s.st_mode) && s.st_size >= 1 &&
                    s.st_size <= 50 && s.st_mtim.tv_sec < k2005;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case keeps one row's criteria from carrying over into the next.
        auto params = std::make_shared<SearchParams>();
        c.configure(*params);
        EXPECT_EQ(search(params), EntriesWhere(c.wanted));
    }
    EXPECT_EQ(search(nullptr), EntriesWhere([](auto&, auto&) { return true; })) << "nil runs with defaults";
}

TEST_F(MacFSIteratorTest, ASearchByCreationDateUsesTheBirthTime) {
    struct statx status {};
    ASSERT_EQ(::statx(AT_FDCWD, mRoot.c_str(), 0, STATX_BTIME, &status), 0);
    const bool birthTimes = (status.stx_mask & STATX_BTIME) != 0;
    // One second before the root folder was created. The entries were made after it, so with birth
    // times this lower bound takes them all in.
    const time_t before = static_cast<time_t>(status.stx_btime.tv_sec) - 1;
    auto params = std::make_shared<SearchParams>();
    params->SetCreationDateRange(dateOf(before), std::nullopt);
    const auto everything = EntriesWhere([](auto&, auto&) { return true; });
    EXPECT_EQ(search(params), birthTimes ? everything : std::set<std::string>{})
        << "without birth times the creation date is unknown (0) and below any lower bound";
}

TEST_F(MacFSIteratorTest, ASearchByFinderCodes) {
    if (!mFinderInfo) GTEST_SKIP() << "the temporary folder's file system refuses extended attributes";
    auto params = std::make_shared<SearchParams>();
    params->SetFileTypeCode(0x5A655245);  // 'ZeRE'
    EXPECT_EQ(search(params), (std::set<std::string>{"sub/nested/deep.rbp"}));
    params = std::make_shared<SearchParams>();
    params->SetCreatorCode(0x74747874);  // 'ttxt'
    EXPECT_EQ(search(params), (std::set<std::string>{"a.txt", "hard"})) << "a hard link shares its attributes";
    // This adds to the creator already set, so both codes must match. The negated search then
    // leaves out a.txt and hard, which share one inode, and the total falls by 2.
    params->SetFileTypeCode(0x54455854);  // and 'TEXT'
    params->SetNegatedSearch(true);
    EXPECT_EQ(search(params).count("a.txt"), 0u);
    EXPECT_EQ(search(params).size(), EntriesWhere([](auto&, auto&) { return true; }).size() - 2);
}

TEST_F(MacFSIteratorTest, ASearchInBatchesOfOneDeliversEveryMatchOnce) {
    auto params = std::make_shared<SearchParams>();
    params->SetFindFolder(false);
    // Seven entries are no folders, the link among them, so there are seven batches of one and
    // then an empty batch, since a full one does not report the end.
    const Walked walked = walk(true, 1, [&](Iterator& iterator, bool& changed, bool& ended) {
        return iterator.CatalogSearch(1, params, CatalogBulkInfo::kSelectRefs, 0, changed, ended);
    });
    const auto files = EntriesWhere([](auto&, auto& s) { return !S_ISDIR(s.st_mode); });
    EXPECT_EQ(walked.paths.size(), files.size());
    EXPECT_EQ(std::set<std::string>(walked.paths.begin(), walked.paths.end()), files);
    EXPECT_EQ(walked.counts.back(), 0);
}

TEST_F(MacFSIteratorTest, AFailedSearchIsLoggedAndAnswersNil) {
    RecordingLogSink log;
    const ScopedLogOverride override(log);
    const auto iterator = RefTo("")->NewIterator(true);
    auto params = std::make_shared<SearchParams>();
    // The parameters are a raw record, so the test reads the fields, plants its own criterion bits
    // and writes them back, bypassing the setters.
    FSSearchParams fields = FSSearchParams::Read(*params, 0);
    fields.searchBits = 0x1000;  // a criterion the search does not know
    fields.Write(*params, 0);
    bool changed = false, ended = false;
    EXPECT_EQ(iterator->CatalogSearch(10, params, kInfosRefsNames, kWhich, changed, ended), nullptr);
    EXPECT_TRUE(ended);
    EXPECT_EQ(log.Entries, (std::vector<RecordingLogSink::Entry>{{0, "CatalogSearch error: -1419"}}));

    fields.searchBits = fsSBFullName;  // a name criterion without a name
    fields.Write(*params, 0);
    EXPECT_EQ(iterator->CatalogSearch(10, params, 0, 0, changed, ended), nullptr);
    // A batch size of 0 fails with a different code, -1418, and the log keeps the messages in the
    // order of the calls.
    EXPECT_EQ(iterator->CatalogSearch(0, nullptr, 0, 0, changed, ended), nullptr);
    EXPECT_EQ(log.Messages(0), (std::vector<std::string>{"CatalogSearch error: -1419", "CatalogSearch error: -1419",
                                                          "CatalogSearch error: -1418"}));
}

// A clock that moves a millisecond each time it is read.
class SteppingClock : public ClockSource {
public:
    // Time advances by being read, so a limit expires after a fixed number of reads whatever the
    // machine's speed. 1000 microseconds make one millisecond; mNow is mutable because the
    // interface declares the read const.
    double Microseconds() const override { return mNow += 1000; }
    int64_t Ticks() const override { return 0; }

private:
    mutable double mNow = 0;
};

TEST_F(MacFSIteratorTest, ATimeLimitEndsABatchEarly) {
    SteppingClock clock;
    const ScopedClockOverride override(clock);
    auto params = std::make_shared<SearchParams>();
    params->SetTimeout(3);  // three milliseconds: two reads of the clock after the start
    const Walked walked = walk(true, 100, [&](Iterator& iterator, bool& changed, bool& ended) {
        return iterator.CatalogSearch(100, params, CatalogBulkInfo::kSelectRefs, 0, changed, ended);
    });
    EXPECT_GT(walked.counts.size(), 2u) << "the batches end before the walk";
    EXPECT_EQ(walked.counts.front(), 2);
    // No entry may be lost or repeated where the time limit stops one batch and the next call
    // resumes.
    EXPECT_EQ(walked.paths.size(), EntriesWhere([](auto&, auto&) { return true; }).size());
}

}  // namespace
