/*
 * Turns a prompt request into a modal message box and the pressed button back into an answer. Ask
 * adds the action button and whichever optional buttons are visible, runs the box, and compares
 * the clicked button with the pointers it kept. What is neither action nor alternate counts as
 * Cancel, so the cancel button's pointer is not needed.
 */
#include "app/MessageBoxPrompt.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

#include "app/AppVersion.h"

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PromptAnswer MessageBoxPrompt::Ask(const PromptRequest& request) {
    QMessageBox box;
    box.setObjectName("PromptBox");
    box.setWindowTitle(AppVersion::ProductName);
    box.setIcon(QMessageBox::Critical);
    // Messages and stack frames are plain text: "<" in them must not start markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(qText(request.message));
    // The explanation becomes escaped rich text: a "<" in it shows as itself, and normal white
    // space lets long lines wrap.
    box.setInformativeText(Qt::convertFromPlainText(qText(request.explanation), Qt::WhiteSpaceNormal));

    QPushButton* action = box.addButton(qText(request.action.caption), QMessageBox::AcceptRole);
    box.setDefaultButton(action);
    // The roles keep Qt from guessing an Escape button: only a button with the cancel key gets one.
    auto addOptional = [&box](const PromptButton& button) -> QPushButton* {
        if (!button.visible) {
            return nullptr;
        }
        QPushButton* added = box.addButton(qText(button.caption), button.cancelKey ? QMessageBox::RejectRole
                                                                                   : QMessageBox::ActionRole);
        if (button.cancelKey) {
            box.setEscapeButton(added);
        }
        return added;
    };
    addOptional(request.cancel);
    QPushButton* alternate = addOptional(request.alternate);
    // Set last, so the action button wins Escape if another button has the cancel key too.
    if (request.action.cancelKey) {
        box.setEscapeButton(action);
    }

    box.exec();
    const QAbstractButton* pressed = box.clickedButton();
    if (pressed != nullptr && pressed == action) {
        return PromptAnswer::Action;
    }
    // The null test matters: alternate is null when that button is hidden, and a box closed
    // without a button must not match it.
    if (pressed != nullptr && pressed == alternate) {
        return PromptAnswer::Alternate;
    }
    return PromptAnswer::Cancel;
}
