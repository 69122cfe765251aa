/*
 * Tests a sorter that orders arrays of pointers by the key their elements report. Small tables
 * name the elements by letter, so an expected string such as "C,B,A" shows where each one ended
 * up, including the exchange of equal keys. A counter shared by the elements records how often
 * keys are read. A large random array then checks order and completeness, and the last tests cover
 * null elements and exceptions thrown while reading a key.
 */
#include "foundation/ZopArraySorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Reports a fixed key and counts the reads through a pointer, because SortValue is const and the
// count is shared by all elements of a test. The counter must outlive the sort.
class Element : public ZopSortableValue {
public:
    Element(std::string name, SortKey key, int* keyReads) : mName(std::move(name)), mKey(std::move(key)), mKeyReads(keyReads) {}
    SortKey SortValue() const override {
        ++*mKeyReads;
        return mKey;
    }
    const std::string& Name() const { return mName; }

private:
    std::string mName;
    SortKey mKey;
    int* mKeyReads;
};

struct Sorted {
    std::string names;  // element names in sorted order, joined with ","
    int keyReads = 0;
};

// Names the elements "A", "B", "C" by their original index, so the names stay readable for up to
// 26 keys.
Sorted sort(const std::vector<SortKey>& keys, bool ignoreCase) {
    Sorted result;
    std::vector<std::shared_ptr<Element>> elements;
    for (size_t i = 0; i < keys.size(); ++i) {
        elements.push_back(std::make_shared<Element>(std::string(1, static_cast<char>('A' + i)), keys[i], &result.keyReads));
    }
    ZopArraySorter::SortValueArray(elements, ignoreCase);
    for (const auto& element : elements) {
        result.names += (result.names.empty() ? "" : ",") + element->Name();
    }
    return result;
}

using S = std::string;

struct SortCase {
    const char* what;
    std::vector<SortKey> keys;
    bool ignoreCase;
    const char* expected;
};

TEST(ZopArraySorter, SortsByTheOrderOfNumbersAndTexts) {
    // Numbers come before texts, and a text that reads as a number counts as one: " 9 " is 9 and
    // "-1.5e1" is -15, so "10", " 9 ", "-1.5e1" sort as C, B, A. Texts such as "0x10" do not
    // qualify and follow the number 5.
    const SortCase cases[] = {
        {"reverse", {3.0, 2.0, 1.0}, true, "C,B,A"},
        {"not stable: the two keys 2 change places", {0.0, 2.0, 1.0, 1.0, 2.0, 0.0}, true, "A,F,C,D,E,B"},
        {"all equal keys keep their order", {1.0, 1.0, 1.0, 1.0, 1.0}, true, "A,B,C,D,E"},
        {"numbers before texts, texts ignoring case", {10.0, S("b"), 2.0, S("A")}, true, "C,A,D,B"},
        {"a text reading as a number sorts by value", {S("10"), 9.0}, true, "B,A"},
        {"numeric texts compare as numbers, not bytes", {S("10"), S(" 9 "), S("-1.5e1")}, true, "C,B,A"},
        {"ignoring case: a before B", {S("B"), S("a")}, true, "B,A"},
        {"byte order: B before a", {S("a"), S("B")}, false, "B,A"},
        {"texts equal but for case do not move", {S("x"), S("X"), S("x")}, true, "A,B,C"},
        {"an empty key is the empty text", {S("a"), SortKey{}, 1.0}, true, "C,B,A"},
        {"texts that only look numeric stay texts", {S("1e"), S("0x10"), S("inf"), 5.0}, false, "D,B,A,C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sort(c.keys, c.ignoreCase).names, c.expected);
    }
}

// Fewer than two elements need no comparison, so SortValue must not be called at all.
TEST(ZopArraySorter, EmptyAndSingleArraysReadNoKey) {
    EXPECT_EQ(sort({}, true).keyReads, 0);
    const Sorted single = sort({S("only")}, true);
    EXPECT_EQ(single.names, "A");
    EXPECT_EQ(single.keyReads, 0);
}

TEST(ZopArraySorter, SortsLargeMixedArraysIntoAPermutationInOrder) {
    // Many equal keys, numbers, numeric texts and texts; fixed seed so a failure repeats.
    std::mt19937 random(20240601);
    int reads = 0;
    std::vector<std::shared_ptr<Element>> elements;
    for (int i = 0; i < 5000; ++i) {
        const int n = static_cast<int>(random() % 50);
        // Mixes the kinds by remainder: 3 becomes the number 3, 4 the text "4", which still sorts
        // as a number, and 5 the text "k5".
        SortKey key = n % 3 == 0 ? SortKey(static_cast<double>(n)) : n % 3 == 1 ? SortKey(std::to_string(n)) : SortKey("k" + std::to_string(n));
        elements.push_back(std::make_shared<Element>("", std::move(key), &reads));
    }
    auto original = elements;
    ZopArraySorter::SortValueArray(elements, true);
    for (size_t i = 1; i < elements.size(); ++i) {
        // No element may be less than its predecessor. Asking it this way round lets equal
        // neighbours pass.
        ASSERT_FALSE(ZopArraySorter::isLess(elements[i]->SortValue(), elements[i - 1]->SortValue(), true)) << i;
    }
    // Sorting both copies by pointer removes the effect of order, so they match exactly when they
    // hold the same elements.
    std::sort(original.begin(), original.end());
    auto sorted = elements;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, original);  // the same elements, none lost or doubled
}

TEST(ZopArraySorter, NullElementRaisesNilObjectException) {
    int reads = 0;
    std::vector<std::shared_ptr<Element>> elements{std::make_shared<Element>("A", 1.0, &reads), nullptr,
                                                   std::make_shared<Element>("C", 0.0, &reads)};
    EXPECT_THROW(ZopArraySorter::SortValueArray(elements, true), NilObjectException);
}

TEST(ZopArraySorter, KeyExceptionPassesThrough) {
    struct Failing : ZopSortableValue {
        SortKey SortValue() const override { throw OutOfBoundsException("no key"); }
    };
    std::vector<std::unique_ptr<ZopSortableValue>> elements;
    // Two elements are needed, since an array of one is never asked for its key and nothing would
    // be thrown.
    elements.push_back(std::make_unique<Failing>());
    elements.push_back(std::make_unique<Failing>());
    EXPECT_THROW(ZopArraySorter::SortValueArray(elements, false), OutOfBoundsException);
}

}  // namespace
