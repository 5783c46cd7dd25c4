#include "UserPrompt.h"

#include "Localization.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace {
UserResponder& Responder()
{
    static UserResponder responder;
    return responder;
}

int DefaultAnswer(MsgButtons b)
{
    switch (b) {
    case MsgButtons::Ok: return IDOK;
    case MsgButtons::OkCancel: return IDCANCEL;
    case MsgButtons::YesNo: return IDNO;
    case MsgButtons::YesNoCancel: return IDCANCEL;
    }
    return IDOK;
}
}  // namespace

UserResponder SetUserResponder(UserResponder responder)
{
    UserResponder previous = std::move(Responder());
    Responder() = std::move(responder);
    return previous;
}

// Without a screen to show a box on, the text goes to stderr and the safe answer is taken.
bool CanShowWindows()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
        && QGuiApplication::platformName() != QLatin1String("offscreen")
        && QGuiApplication::platformName() != QLatin1String("minimal");
}

bool HasUserResponder()
{
    return static_cast<bool>(Responder());
}

bool AskResponder(const UserQuestion& q, UserAnswer& answer)
{
    if (!Responder())
        return false;
    answer = Responder()(q);
    return true;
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

int PVMessageBox(QWidget* parent, const QString& message, MsgIcon icon, MsgButtons buttons, const QString& caption)
{
    const QString text = LocalizeSystemPhrases(message);
    UserQuestion q;
    q.text = text;
    q.caption = caption;
    q.icon = icon;
    q.buttons = buttons;
    UserAnswer a;
    if (AskResponder(q, a))
        return a.result;
    if (!CanShowWindows()) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return DefaultAnswer(buttons);
    }

    const std::unique_ptr<QMessageBox> made = MakeMessageBox(parent, text, icon, buttons, caption);
    QMessageBox& box = *made;
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return buttons == MsgButtons::YesNo ? IDNO : IDCANCEL;
    }
}
