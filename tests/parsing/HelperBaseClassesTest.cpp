/*
 * Tests the two helper bases that processors and file readers build on, through small subclasses
 * that make their protected members callable. Both bases work on shared results and a parse
 * environment: a processor receives them by HelperSetup and keeps them, while a reader holds them
 * only as long as a parse runs. Reports go into the results, so reporting without results throws
 * NilObjectException, whereas asking for the encoding without an environment just gives null.
 * Raised exceptions combine the message with the class name and a file, and tests compare that
 * finished text.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/KeltoDataRef.h"
#include "core/KeltoException.h"
#include "core/RBTag.h"
#include "foundation/TextDict.h"
#include "parsing/KeltoParsingHelper.h"
#include "parsing/KeltoProcessingHelper.h"
#include "platform/FolderItem.h"
#include "platform/TextEncoding.h"

namespace {

using namespace std::string_literals;

// Turns the outcome of `action` into a string, so that a missing throw shows up as a mismatch
// against "no exception". Exceptions of other types pass through and fail the calling test.
template <class Action>
std::string keltoMessage(Action action) {
    try {
        action();
    } catch (const KeltoException& e) {
        return e.Message();
    }
    return "no exception";
}

// Opens the protected interface of the processor base for the tests.
class Processor : public KeltoProcessingHelper {
public:
    // An empty class name makes the exception text drop its "(in class: ...)" part.
    explicit Processor(std::string className = "") : mClassName(std::move(className)) {}
    using KeltoProcessingHelper::AsText;
    using KeltoProcessingHelper::Assert;
    using KeltoProcessingHelper::currentEncoding;
    using KeltoProcessingHelper::hadError;
    using KeltoProcessingHelper::HelperSetup;
    using KeltoProcessingHelper::lookup;
    using KeltoProcessingHelper::raiseExc;
    using KeltoProcessingHelper::reportError;
    using KeltoProcessingHelper::reportWarning;

protected:
    std::string ClassName() const override { return mClassName; }

private:
    std::string mClassName;
};

TEST(KeltoProcessingHelperTest, ExceptionsCarryTheClassName) {
    // Without a class name and a file the message stays exactly as passed in.
    const Processor exportHelper;
    EXPECT_EQ(keltoMessage([&] { exportHelper.raiseExc("failed"); }), "failed");
    const Processor builder("KeltoItemsTreeBuilder");
    // The class suffix comes before the file suffix, and of the path only the last part is shown:
    // "/x/A.rbp" becomes "A.rbp".
    EXPECT_EQ(keltoMessage([&] { builder.raiseExc("tree has already been created", FolderItem::FromPath("/x/A.rbp")); }),
              "tree has already been created (in class: KeltoItemsTreeBuilder) (file: A.rbp)");
    EXPECT_EQ(keltoMessage([&] { builder.Assert(false, "broken"); }), "broken (in class: KeltoItemsTreeBuilder)");
    EXPECT_NO_THROW(builder.Assert(true, "fine"));
}

TEST(KeltoProcessingHelperTest, ReportsGoToTheStoredResults) {
    Processor processor;
    // Must run before HelperSetup, as these throws depend on there being no results yet. hadError
    // throws too instead of answering false.
    EXPECT_THROW(processor.reportError("e"), NilObjectException);
    EXPECT_THROW(processor.reportWarning("w"), NilObjectException);
    EXPECT_THROW(processor.hadError(), NilObjectException);
    EXPECT_EQ(processor.currentEncoding(), nullptr);

    // The test keeps its own reference, so it can read the lists that the processor fills through
    // the same object.
    const auto results = std::make_shared<KeltoParseResults>();
    processor.HelperSetup(results, std::make_shared<KeltoHelper::ParseEnvironment>(TextEncoding::MacRoman()));
    // The warning has to come first: once an error is stored, hadError could no longer show that a
    // warning alone leaves it false.
    processor.reportWarning("w");
    EXPECT_FALSE(processor.hadError());
    processor.reportError("e");
    EXPECT_TRUE(processor.hadError());
    EXPECT_EQ(results->warnMsgs, std::vector<std::string>{"w"});
    EXPECT_EQ(results->errMsgs, std::vector<std::string>{"e"});
    EXPECT_EQ(processor.currentEncoding(), TextEncoding::MacRoman());
    EXPECT_NO_THROW(processor.Assert(true, "fine"));
    // A passing Assert stores nothing, so the one error from reportError is still the only one.
    EXPECT_EQ(results->errMsgs.size(), 1u);
}

TEST(KeltoProcessingHelperTest, ValuesAsText) {
    const auto value = [](const std::string& bytes) { return std::make_shared<KeltoDataRef>(bytes, nullptr); };
    // Type codes are built as unsigned numbers, but AsText takes a signed one.
    const auto type = [](const char* code) { return static_cast<int32_t>(RBTag::ToUInt32(code)); };
    // Each row pairs raw bytes with the expected text. Rectangle bytes are read as four big-endian
    // 32-bit numbers: 0x0A, 0x14, 0x12C and 0xC8 give 10,20,300,200. Data that doesn't fit its
    // type, such as 4 bytes for a rectangle, falls back to "$" plus hex, and so does text with a
    // line feed, though not text with a tab. Values with zero bytes need the `s` suffix, because a
    // plain literal would end at the first zero.
    const struct {
        const char* name;
        int32_t type;
        std::shared_ptr<KeltoDataRef> value;
        std::string text;
    } cases[] = {
        {"no value", type("Strn"), nullptr, ""},
        {"integer", type("Int "), value("\xFF\xFF\xFF\xFF"), "-1"},
        {"text with a tab", type("Strn"), value("a\tb"), "a\tb"},
        {"text with a line feed", type("Strn"), value("a\nb"), "$610A62"},
        {"rectangle", type("Rect"), value("\0\0\0\x0A\0\0\0\x14\0\0\x01\x2C\0\0\0\xC8"s), "10,20,300,200"},
        {"short rectangle", type("Rect"), value("\0\0\0\x0A"s), "$0000000A"},
        {"padding", type("Padn"), value("\0\x01"s), "$0001"},
    };
    const Processor processor;
    for (const auto& c : cases) {
        // `c.value.get()` is null in the "no value" row, which has to give empty text. The name is
        // printed on failure because the loop shares one expectation.
        EXPECT_EQ(processor.AsText(0, c.type, c.value.get(), nullptr), c.text) << c.name;
    }
}

TEST(KeltoProcessingHelperTest, TextFallsBackToTheCurrentEncoding) {
    // 0x8E tells the encodings apart: in MacRoman it is U+00E9, in UTF-8 C3 A9, while in ISO
    // Latin-1 it is the control character U+008E, in UTF-8 C2 8E.
    const auto roman = std::make_shared<KeltoDataRef>("caf\x8E"s, nullptr);
    const auto Strn = static_cast<int32_t>(RBTag::Code("Strn"));
    Processor processor;
    EXPECT_EQ(processor.AsText(0, Strn, roman.get(), nullptr), "caf\x8E");  // raw bytes without any encoding
    // Null results are enough here, since converting text needs just the environment's encoding.
    processor.HelperSetup(nullptr, std::make_shared<KeltoHelper::ParseEnvironment>(TextEncoding::MacRoman()));
    EXPECT_EQ(processor.AsText(0, Strn, roman.get(), nullptr), "caf\xC3\xA9");
    // An encoding passed by the caller wins over the MacRoman of the environment.
    EXPECT_EQ(processor.AsText(0, Strn, roman.get(), TextEncoding::ISOLatin1()), "caf\xC2\x8E");
}

TEST(KeltoProcessingHelperTest, Lookup) {
    const std::map<uint32_t, std::string> names = {{RBTag::Code("Cnst"), "Constant"}};
    EXPECT_EQ(Processor::lookup(names, RBTag::Code("Cnst"), std::string("?")), "Constant");
    // A missing key gives the passed fallback, so callers need no separate check for presence.
    EXPECT_EQ(Processor::lookup(names, RBTag::Code("Meth"), std::string("?")), "?");
    const TextDict<int> orders = {{"Window1", 3}};
    EXPECT_EQ(Processor::lookup(orders, "WINDOW1", 0), 3);  // names ignore case
    EXPECT_EQ(Processor::lookup(orders, "Window2", -1), -1);
}

// A reader stand-in that opens the protected interface of the reader base.
class Reader : public KeltoParsingHelper {
public:
    // The inherited fields are set in the body because a constructor's initializer list can't name
    // members of a base class. `file` may be null, which stands for a reader without a project
    // file.
    Reader(std::shared_ptr<FolderItem> file, std::string className) : mClassName(std::move(className)) {
        prjFile = std::move(file);
        mIsMainPrjFile = true;
    }
    using KeltoParsingHelper::Assert;
    using KeltoParsingHelper::currentEncoding;
    using KeltoParsingHelper::raiseExc;
    using KeltoParsingHelper::reportError;
    using KeltoParsingHelper::reportProgress;
    using KeltoParsingHelper::reportWarning;

    // True while either pointer is held, so a false answer proves that both were dropped.
    bool parsing() const { return parseResults || parseEnv; }

    // Parses by running `body` inside the parse's scope.
    template <class Body>
    void parse(std::shared_ptr<KeltoParseResults> results, const TextEncoding* encoding, Body body) {
        // The scope must be a named local: it then lives until `body` has returned or thrown, and
        // its destructor takes the results and environment away again. An unnamed temporary would
        // end before `body` runs.
        const ParseScope scope(*this, std::move(results), std::make_shared<KeltoHelper::ParseEnvironment>(encoding));
        body();
    }

    // This and the following overrides give fixed answers. The tests call none of them directly.
    bool Open(const std::shared_ptr<FolderItem>&) override { return false; }
    std::shared_ptr<KeltoProcessing> Parse(const std::shared_ptr<KeltoProcessing>& processor,
                                           const std::shared_ptr<KeltoParseResults>&, int32_t,
                                           const std::shared_ptr<KeltoItemsTreeParseOptions>&,
                                           const std::shared_ptr<const KeltoHelper::ParseEnvironment>&) override {
        return processor;
    }
    std::shared_ptr<KeltoParsing> CloneForExternalsParsing(const std::shared_ptr<FolderItem>&) override { return nullptr; }
    bool LocateExternalItem(const std::string&, const std::string&, const std::vector<KeltoPathEntry>&,
                            std::shared_ptr<FolderItem>&) override {
        return false;
    }
    bool CanParseExternals() const override { return false; }
    void SetExternalObjectName(const std::string&) override {}
    bool CanOpen(const std::shared_ptr<FolderItem>&) override { return false; }
    int32_t InputFormat() const override { return 1; }

protected:
    std::string ClassName() const override { return mClassName; }

private:
    std::string mClassName;
};

TEST(KeltoParsingHelperTest, ExceptionsNameTheProjectFileByDefault) {
    const Reader reader(FolderItem::FromPath("/x/Main.rbp"), "KeltoBinaryFileReader");
    EXPECT_EQ(keltoMessage([&] { reader.raiseExc("Use 'KeltoExternalsIncluder' to handle externals!"); }),
              "Use 'KeltoExternalsIncluder' to handle externals! (in class: KeltoBinaryFileReader) (file: Main.rbp)");
    // A file passed explicitly replaces the project file in the message.
    EXPECT_EQ(keltoMessage([&] { reader.Assert(false, "bad", FolderItem::FromPath("/x/Other.rbo")); }),
              "bad (in class: KeltoBinaryFileReader) (file: Other.rbo)");
    // With neither class name nor project file both suffixes disappear. The main-file flag is
    // still true, as it doesn't depend on having a file.
    const Reader onBytes(nullptr, "");
    EXPECT_EQ(keltoMessage([&] { onBytes.raiseExc("bad"); }), "bad");
    EXPECT_TRUE(onBytes.IsMainPrjFile());
}

TEST(KeltoParsingHelperTest, ParseScopeDropsResultsAndEnvironmentAlsoOnFailure) {
    Reader reader(FolderItem::FromPath("/x/Main.rbp"), "KeltoTextFileReader");
    EXPECT_THROW(reader.reportWarning("outside"), NilObjectException);
    const auto results = std::make_shared<KeltoParseResults>();
    reader.parse(results, TextEncoding::UTF8(), [&] {
        EXPECT_EQ(reader.currentEncoding(), TextEncoding::UTF8());
        reader.reportWarning("w");
        reader.reportError("e");
    });
    // The reader has let go of both objects, yet the messages remain readable through the test's
    // own reference to the results.
    EXPECT_FALSE(reader.parsing());
    EXPECT_EQ(results->warnMsgs, std::vector<std::string>{"w"});
    EXPECT_EQ(results->errMsgs, std::vector<std::string>{"e"});

    // The exception leaves `parse` by stack unwinding, so this checks that the scope cleans up
    // without a normal return.
    EXPECT_THROW(reader.parse(results, nullptr, [&] { reader.raiseExc("broken"); }), KeltoException);
    EXPECT_FALSE(reader.parsing());
    EXPECT_EQ(reader.currentEncoding(), nullptr);
    // The main-file flag belongs to the reader and not to a single parse, so it outlasts the
    // scope.
    EXPECT_TRUE(reader.IsMainPrjFile());
}

// Records each progress call as text and answers true for the first `answersTrue` calls, then
// false.
class ScriptedSink : public ProgressAware {
public:
    explicit ScriptedSink(int answersTrue) : mAnswersTrue(answersTrue) {}
    bool ProgressUpdate(int64_t current, int64_t total, bool notMainFile, const std::string& message) override {
        calls.push_back(std::to_string(current) + "/" + std::to_string(total) + (notMainFile ? " ext " : " main ") + message);
        // The comparison uses the value before the decrement. Starting from 1, the first call
        // tests 1 > 0 and continues, the second tests 0 > 0 and asks to stop.
        return mAnswersTrue-- > 0;
    }
    std::vector<std::string> calls;

private:
    int mAnswersTrue;
};

TEST(KeltoParsingHelperTest, ProgressSinkCanStopTheParse) {
    Reader reader(FolderItem::FromPath("/x/Main.rbp"), "KeltoTextFileReader");
    // One true answer lets the first report pass, and the second is refused, which reportProgress
    // turns into the exception.
    const auto sink = std::make_shared<ScriptedSink>(1);
    const auto results = std::make_shared<KeltoParseResults>(sink);
    EXPECT_EQ(keltoMessage([&] {
                  reader.parse(results, nullptr, [&] {
                      reader.reportProgress(0, 0, "");
                      reader.reportProgress(-1, 0, "");
                  });
              }),
              "Process stopped by user (in class: KeltoTextFileReader) (file: Main.rbp)");
    // The refused call is recorded as well, and -1 reaches the sink unchanged. "main" shows that
    // the reader's main-file flag arrives inverted, as `notMainFile` false.
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"0/0 main ", "-1/0 main "}));

    // Without a sink nobody is asked and nothing stops.
    EXPECT_NO_THROW(reader.parse(std::make_shared<KeltoParseResults>(), nullptr, [&] { reader.reportProgress(5, 10, ""); }));
}

}  // namespace
