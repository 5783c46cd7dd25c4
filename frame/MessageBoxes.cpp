// The message boxes on screen: the presenter the core's PVMessageBox shows its boxes through.
#include "MessageBoxes.h"

#include "UserPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <algorithm>
#include <vector>

namespace {
bool CanShow()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
        && QGuiApplication::platformName() != QLatin1String("offscreen")
        && QGuiApplication::platformName() != QLatin1String("minimal");
}

// The box's buttons in the order MsgButtons names them, which is the order MsgDefault counts.
std::vector<QMessageBox::StandardButton> ButtonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return {QMessageBox::Ok};
    case MsgButtons::OkCancel: return {QMessageBox::Ok, QMessageBox::Cancel};
    case MsgButtons::YesNo: return {QMessageBox::Yes, QMessageBox::No};
    case MsgButtons::YesNoCancel: return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    }
    return {QMessageBox::Ok};
}

const MessageBoxPresenter kPresenter{&CanShow, &ShowMessageBox};

// Any program that loads this library shows its boxes on screen, as it did when they were one library.
[[maybe_unused]] const bool kInstalled = [] {
    SetMessageBoxPresenter(&kPresenter);
    return true;
}();
}  // namespace

void InstallMessageBoxes()
{
    SetMessageBoxPresenter(&kPresenter);
}

int ShowMessageBox(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons, MsgDefault defaultButton,
                   const QString& caption)
{
    const std::unique_ptr<QMessageBox> made = MakeMessageBox(parent, text, icon, buttons, caption, defaultButton);
    switch (made->exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return buttons == MsgButtons::YesNo ? IDNO : IDCANCEL;
    }
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                                            const QString& caption, MsgDefault defaultButton)
{
    auto made = std::make_unique<QMessageBox>(parent);
    QMessageBox& box = *made;
    box.setWindowTitle(caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption);
    box.setText(text);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    const std::vector<QMessageBox::StandardButton> order = ButtonsOf(buttons);
    QMessageBox::StandardButtons all;
    for (QMessageBox::StandardButton b : order)
        all |= b;
    box.setStandardButtons(all);
    // Chosen, not left to the button box, which would make the first accepting button (是) the default.
    const std::size_t chosen = std::min(std::size_t(defaultButton), order.size() - 1);
    box.setDefaultButton(order[chosen]);
    // The buttons speak the program's language whether or not Qt's translations are installed.
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } kButtonTexts[] = {{QMessageBox::Ok, "确定"}, {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"},
                        {QMessageBox::Cancel, "取消"}};
    for (const auto& b : kButtonTexts)
        if (QAbstractButton* button = box.button(b.button))
            button->setText(QString::fromUtf8(b.text));
    return made;
}
