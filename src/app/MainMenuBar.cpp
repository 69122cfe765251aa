/*
 * Builds the program's menus once from small tables of item specs and lends them to windows. The
 * constructor fills mMenus through addMenu, which makes an action for each row and connects it,
 * separators aside: the quit item to the application's quit, the others to a guarded dispatch by
 * item name. Bars and windows only refer to these menus and actions, so they lose them on Release;
 * a later Instance would build a fresh set.
 */
#include "app/MainMenuBar.h"

#include <QCoreApplication>

#include "app/Guarded.h"
#include "app/MenuHandlers.h"
#include "platform/RuntimeException.h"

namespace {

// Created at the first call rather than at program start; the pointer is empty before the first
// Instance and again after Release.
std::unique_ptr<MainMenuBar>& instance() {
    static std::unique_ptr<MainMenuBar> bar;
    return bar;
}

// The length is passed along because a string_view need not end in a zero byte.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// On the Mac, Qt moves actions with the first two roles into the application menu; elsewhere the
// roles leave them where they were added.
QAction::MenuRole roleOf(MainMenuBar::ItemKind kind) {
    switch (kind) {
        case MainMenuBar::ItemKind::Quit: return QAction::QuitRole;
        case MainMenuBar::ItemKind::ApplicationMenu: return QAction::ApplicationSpecificRole;
        case MainMenuBar::ItemKind::Plain: break;
    }
    return QAction::NoRole;  // no moving of items by their captions
}

}  // namespace

MainMenuBar& MainMenuBar::Instance() {
    if (!instance()) {
        if (QCoreApplication::instance() == nullptr) {
            throw NilObjectException("MainMenuBar needs the application object");
        }
        // A plain new, because make_unique cannot reach the private constructor.
        instance().reset(new MainMenuBar());
    }
    return *instance();
}

void MainMenuBar::Release() { instance().reset(); }

MainMenuBar::MainMenuBar() {
    Untitled0();
    Untitled1();
    Untitled2();
}

MainMenuBar::~MainMenuBar() = default;

void MainMenuBar::Untitled0() {
    using enum ItemKind;
    addMenu({"FileMenu", Plain, "&File", "", true},
            {{"FileOpen", Plain, "Open...", "Cmd+O", true},
             {"FileClose", Plain, "&Close", "Cmd+W", true},
             {"UntitledSeparator", Plain, "-", "", true},
             {"FileSave", Plain, "Save", "Cmd+S", true},
             {"FileQuit", Quit, "&Quit", "Cmd+Q", true}});
}

void MainMenuBar::Untitled1() {
    using enum ItemKind;
    addMenu({"EditMenu", Plain, "&Edit", "", true},
            {{"EditCut", Plain, "Cu&t", "Cmd+X", true},
             {"EditCopy", Plain, "&Copy", "Cmd+C", true},
             {"EditPaste", Plain, "&Paste", "Cmd+V", true},
             {"EditClear", Plain, "&Delete", "", true},
             {"UntitledSeparator0", Plain, "-", "", true},
             {"EditSelectAll", Plain, "Select &All", "Cmd+A", false}});
}

void MainMenuBar::Untitled2() {
    using enum ItemKind;
    addMenu({"HelpMenu", ApplicationMenu, "Help", "", true}, {{"HelpAbout", ApplicationMenu, "About", "", true}});
}

// AutoEnable: an item so flagged is enabled; nothing enables or disables an item afterwards.
void MainMenuBar::addMenu(const ItemSpec& spec, std::initializer_list<ItemSpec> items) {
    // The menu gets no parent: mMenus is its sole owner, so it outlives the bars that show it.
    auto& added = mMenus.emplace_back(std::make_unique<QMenu>(qText(spec.caption)));
    QMenu* menu = added.get();
    menu->setObjectName(spec.name);
    menu->menuAction()->setObjectName(spec.name);
    menu->menuAction()->setEnabled(spec.autoEnable);
    for (const ItemSpec& item : items) {
        auto* action = new QAction(menu);
        action->setObjectName(item.name);
        action->setEnabled(item.autoEnable);
        action->setMenuRole(roleOf(item.kind));
        const std::string_view caption = item.caption;
        // A separator keeps its name, but gets no text, shortcut or handler.
        if (caption == "-") {
            action->setSeparator(true);
        } else {
            action->setText(qText(caption));
            action->setShortcut(Shortcut(item.shortcut));
            if (item.kind == ItemKind::Quit) {
                QObject::connect(action, &QAction::triggered, [] { QCoreApplication::quit(); });
            } else {
                // The slot keeps its own copy of the name, since `item` is gone once addMenu has
                // returned.
                const std::string name = item.name;
                QObject::connect(action, &QAction::triggered, Guarded([name] { MenuHandlers::Dispatch(name); }));
            }
        }
        menu->addAction(action);
    }
}

QMenuBar* MainMenuBar::NewMenuBar(QWidget* parent) const {
    auto* bar = new QMenuBar(parent);
    bar->setObjectName("MainMenuBar");
    for (const auto& menu : mMenus) {
        // QMenuBar::addMenu does not take ownership, so deleting a bar with its window leaves the
        // menus for the next one.
        bar->addMenu(menu.get());
    }
    return bar;
}

void MainMenuBar::AttachShortcuts(QWidget* window) const {
    if (window == nullptr) {
        throw NilObjectException("MainMenuBar::AttachShortcuts needs a window");
    }
    for (const auto& menu : mMenus) {
        // An action may belong to several widgets at once; these stay children of their menu.
        window->addActions(menu->actions());
    }
}

QAction* MainMenuBar::Item(std::string_view name) const {
    const QString wanted = qText(name);
    for (const auto& menu : mMenus) {
        // A menu is compared before its own items, and the first match in bar order wins.
        if (menu->objectName() == wanted) {
            return menu->menuAction();
        }
        for (QAction* action : menu->actions()) {
            if (action->objectName() == wanted) {
                return action;
            }
        }
    }
    return nullptr;
}

std::vector<QMenu*> MainMenuBar::Menus() const {
    std::vector<QMenu*> menus;
    for (const auto& menu : mMenus) {
        menus.push_back(menu.get());
    }
    return menus;
}

QKeySequence MainMenuBar::Shortcut(std::string_view notation) {
    // "Cmd+O" loses its first four characters and is read as "Ctrl+O"; a text without the prefix,
    // the empty one included, is read as it stands.
    constexpr std::string_view command = "Cmd+";
    if (notation.starts_with(command)) {
        // Qt's portable "Ctrl" is the command key on the Mac and Control elsewhere.
        return QKeySequence::fromString("Ctrl+" + qText(notation.substr(command.size())), QKeySequence::PortableText);
    }
    return QKeySequence::fromString(qText(notation), QKeySequence::PortableText);
}
