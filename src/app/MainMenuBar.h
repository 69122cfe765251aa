#pragma once
// The application's one menu bar: File, Edit and Help. It holds no behaviour of its own: its items
// run the handlers registered by item name (MenuHandlers), except the quit item, which quits.
//
// The menus exist once for the program; every window that shows the bar gets a QMenuBar of its own
// showing those same menus (NewMenuBar), and a window without a bar can still take the items'
// shortcuts (AttachShortcuts).

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

class MainMenuBar {
public:
    // The framework's three kinds of menu item: plain, the quit item, the application-menu item.
    enum class ItemKind { Plain, Quit, ApplicationMenu };

    // The single instance, built on first use (a QApplication must exist by then) and kept until
    // the application object ends.
    static MainMenuBar& Instance();
    // Drops the instance; the application object calls this as it ends, while Qt still stands.
    static void Release();

    MainMenuBar(const MainMenuBar&) = delete;
    MainMenuBar& operator=(const MainMenuBar&) = delete;
    ~MainMenuBar();

    // A new bar showing the menus, owned by `parent` (for QMainWindow::setMenuBar, say).
    QMenuBar* NewMenuBar(QWidget* parent) const;
    // Adds every item to `window`, so that their shortcuts work while it is in front.
    void AttachShortcuts(QWidget* window) const;

    // The menu or item of that name (its QMenu's menuAction for a menu); nullptr when none.
    QAction* Item(std::string_view name) const;
    // The menus in bar order.
    std::vector<QMenu*> Menus() const;

    // "Cmd+O" (the framework's notation, the platform's command modifier) as a key sequence;
    // empty for an empty text.
    static QKeySequence Shortcut(std::string_view notation);

private:
    MainMenuBar();
    void Untitled0();  // File
    void Untitled1();  // Edit
    void Untitled2();  // Help

    struct ItemSpec {
        const char* name;
        ItemKind kind;
        const char* caption;  // "-" makes a separator
        const char* shortcut;
        bool autoEnable;
    };
    void addMenu(const ItemSpec& menu, std::initializer_list<ItemSpec> items);

    std::vector<std::unique_ptr<QMenu>> mMenus;
};
