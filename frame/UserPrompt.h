// Every message box and small question goes through here, so tests can answer and read them.
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

enum class MsgIcon { None, Stop, Information, Warning, Question };
enum class MsgButtons { Ok, YesNo, OkCancel, YesNoCancel };
// Answers as the platform's message box returns them.
enum MsgResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// One question put to the user. `kind` is "message" for a message box; other kinds
// (for example "opening") carry their preset values in `fields`.
struct UserQuestion {
    QString kind = QStringLiteral("message");
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    QVariantMap fields;
};

struct UserAnswer {
    int result = IDOK;
    QVariantMap fields;  // values the user entered, for non-message kinds
};

using UserResponder = std::function<UserAnswer(const UserQuestion&)>;

// Installs a responder that answers instead of showing a window; returns the previous one.
// An empty responder restores the real dialogs.
UserResponder SetUserResponder(UserResponder responder);
bool HasUserResponder();
// True when a real (non-offscreen) GUI can show a dialog.
bool CanShowWindows();
// Returns the answer from the responder when installed, else std::nullopt-like empty flag.
bool AskResponder(const UserQuestion& q, UserAnswer& answer);

// The message box PVMessageBox shows (caption, icon, buttons in Chinese), not yet shown.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                                            const QString& caption = QString());
// Message box: through the responder when installed, else a modal QMessageBox.
int PVMessageBox(QWidget* parent, const QString& text, MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::Ok, const QString& caption = QString());
