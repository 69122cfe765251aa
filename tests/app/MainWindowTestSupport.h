#pragma once
// Pieces of the main window tests: fixture projects written as binary project files, a working
// directory of the test's own, and an answerer for the file dialogs that come up modally.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "support/BinaryProjectWriter.h"
#include "translation/WendleTranslationGroup.h"

namespace MainWindowTesting {

inline constexpr int32_t kDynamic = 0x40;

struct Instance {
    int32_t platform;
    int32_t language;
    std::string value;
};

struct Constant {
    std::string name;
    std::string defaultValue;
    std::vector<Instance> instances;
    int32_t flags = kDynamic;
};

// A binary main project ('Proj' block first) with one module "App" holding the constants.
inline std::string ProjectBytes(const std::vector<Constant>& constants) {
    BinaryProjectWriter writer;
    writer.BeginBlock("Proj", 1).Strn("Name", "HelloWorld").EndBlock();
    writer.BeginBlock("pObj", 2).Strn("Name", "App");
    int32_t group = 10;
    for (const Constant& constant : constants) {
        writer.BeginGroup("Cnst", group++).Strn("name", constant.name).Strn("defn", constant.defaultValue).Int("flag", constant.flags);
        for (const Instance& instance : constant.instances) {
            writer.BeginGroup("CIns", group++)
                .Int("pltf", instance.platform)
                .Int("lang", instance.language)
                .Strn("defn", instance.value)
                .EndGroup();
        }
        writer.EndGroup();
    }
    return writer.EndBlock().Bytes();
}

// The greeting project: English (1) and French (3) texts of one constant.
inline std::string GreetingProject() {
    return ProjectBytes({{"kGreeting", "Hello", {{0, 1, "Hello"}, {0, 3, "Bonjour"}}},
                         {"kFarewell", "Goodbye", {{0, 1, "Goodbye"}}}});
}

// Makes `folder` the working directory (the program's default folder) for its own life.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& folder) : mPrevious(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(mPrevious, ignored);
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path mPrevious;
};

// While it lives, hands each modal file dialog that comes up to `answer`, which must end it
// (AcceptWith or reject), and counts them.
class FileDialogAnswerer : public ModalWindowAnswerer<QFileDialog> {
public:
    using ModalWindowAnswerer::ModalWindowAnswerer;

    // Chooses `file` in the dialog and presses its accepting button.
    static void AcceptWith(QFileDialog& dialog, const std::filesystem::path& file) {
        dialog.selectFile(QString::fromStdString(file.string()));
        static_cast<QDialog&>(dialog).accept();  // QFileDialog::accept, which checks the choice
    }
};

// One entry of a written translation file.
struct Entry {
    int platform;
    std::string identifier, reference, translation;
    bool operator==(const Entry&) const = default;
};

inline void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "(" << entry.platform << ", " << entry.identifier << ", \"" << entry.reference << "\", \""
         << entry.translation << "\")";
}

// The entries of a translation file read back with the translation reader, in file order.
inline std::vector<Entry> EntriesOf(const WendleTranslationGroup& file) {
    std::vector<Entry> entries;
    for (const auto& record : file.RawRecords()->AllItems()) {
        if (record->Key != "enty") continue;
        const auto* fields = record->Value.IfGroup();
        if (fields == nullptr) {
            ADD_FAILURE() << "an entry without fields";
            continue;
        }
        entries.push_back({static_cast<int>((*fields)->Value("plat").AsInteger().value_or(-1)),
                           (*fields)->Value("idnt").AsText(), (*fields)->Value("oval").AsText(),
                           (*fields)->Value("tval").AsText()});
    }
    return entries;
}

// Texts as std::string, which failures print readably.
inline std::vector<std::string> Texts(const QStringList& texts) {
    std::vector<std::string> plain;
    for (const QString& text : texts) plain.push_back(text.toStdString());
    return plain;
}

// The row tags of a popup, in row order.
inline std::vector<int> RowTags(const QComboBox& popup) {
    std::vector<int> tags;
    for (int row = 0; row < popup.count(); ++row) tags.push_back(popup.itemData(row).toInt());
    return tags;
}

// The row of `popup` whose tag is `tag`; -1 when none.
inline int RowWithTag(const QComboBox& popup, int tag) { return popup.findData(tag); }

template <typename Control>
Control* Find(const MainWindow& window, const char* name) {
    auto* control = window.findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

}  // namespace MainWindowTesting
