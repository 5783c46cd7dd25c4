// The message boxes on screen: the presenter the core's PVMessageBox shows its boxes through.
#include "MessageBoxes.h"

#include "UserPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace {
bool CanShow()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
        && QGuiApplication::platformName() != QLatin1String("offscreen")
        && QGuiApplication::platformName() != QLatin1String("minimal");
}

int Show(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption)
{
    const std::unique_ptr<QMessageBox> made = MakeMessageBox(parent, text, icon, buttons, caption);
    switch (made->exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return buttons == MsgButtons::YesNo ? IDNO : IDCANCEL;
    }
}

const MessageBoxPresenter kPresenter{&CanShow, &Show};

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

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                                            const QString& caption)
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
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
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
