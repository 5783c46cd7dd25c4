// Every message box and small question goes through here, so tests can answer and read them.
#pragma once

#include "pvframe_export.h"

#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

enum class MsgIcon { None, Stop, Information, Warning, Question };
enum class MsgButtons { Ok, YesNo, OkCancel, YesNoCancel };
// The button that Enter presses when the box opens, counted in the order MsgButtons names them
// (Second of YesNo is 否). A question that destroys data defaults to its 否.
enum class MsgDefault { First, Second, Third };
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
    MsgDefault defaultButton = MsgDefault::First;
    QVariantMap fields;
};

struct UserAnswer {
    int result = IDOK;
    QVariantMap fields;  // values the user entered, for non-message kinds
};

using UserResponder = std::function<UserAnswer(const UserQuestion&)>;

// Installs a responder that answers instead of showing a window; returns the previous one.
// An empty responder restores the real dialogs.
PVFRAME_EXPORT UserResponder SetUserResponder(UserResponder responder);
PVFRAME_EXPORT bool HasUserResponder();
// True when a real (non-offscreen) GUI can show a dialog: a presenter is installed and says so.
PVFRAME_EXPORT bool CanShowWindows();
// Returns the answer from the responder when installed, else std::nullopt-like empty flag.
PVFRAME_EXPORT bool AskResponder(const UserQuestion& q, UserAnswer& answer);

// How a message box reaches the screen. The widgets library installs one (its QMessageBox) when it
// loads; a program without windows has none, and its boxes go to stderr with the safe answer.
struct MessageBoxPresenter {
    bool (*canShow)();
    int (*show)(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons, MsgDefault defaultButton,
                const QString& caption);
};
PVFRAME_EXPORT void SetMessageBoxPresenter(const MessageBoxPresenter* presenter);

// Message box, its system phrases in Chinese: through the responder when installed, else the
// presenter's modal box.
PVFRAME_EXPORT int PVMessageBox(QWidget* parent, const QString& text, MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::Ok, const QString& caption = QString());
// The same with the button Enter presses chosen (the other form leaves it on the first).
PVFRAME_EXPORT int PVMessageBox(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                                MsgDefault defaultButton, const QString& caption = QString());
