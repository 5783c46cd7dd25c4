/*
 * Puts a message box to the first party able to answer: the installed responder, then the
 * presenter's box, and failing both, stderr with a default answer. The two hooks are process-wide,
 * so installing one affects every later call.
 */
#include "UserPrompt.h"

#include "Localization.h"

#include <cstdio>

namespace {
UserResponder& Responder()
{
    // Built on first call, so it is ready even for a caller that runs during static
    // initialization.
    static UserResponder responder;
    return responder;
}

const MessageBoxPresenter*& Presenter()
{
    static const MessageBoxPresenter* presenter = nullptr;
    return presenter;
}

// Picks the declining button where there is one, whatever defaultButton the caller chose: YesNo
// gives IDNO, 7.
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
    // The old responder is moved out before the slot is overwritten; handing it back later
    // restores it, even when it was empty.
    UserResponder previous = std::move(Responder());
    Responder() = std::move(responder);
    return previous;
}

void SetMessageBoxPresenter(const MessageBoxPresenter* presenter)
{
    // Just the pointer is kept, so the presenter must outlive its use here.
    Presenter() = presenter;
}

// Without a screen to show a box on, the text goes to stderr and the safe answer is taken.
bool CanShowWindows()
{
    return Presenter() && Presenter()->canShow();
}

bool HasUserResponder()
{
    return static_cast<bool>(Responder());
}

bool AskResponder(const UserQuestion& q, UserAnswer& answer)
{
    // On false, answer is left untouched.
    if (!Responder())
        return false;
    answer = Responder()(q);
    return true;
}

int PVMessageBox(QWidget* parent, const QString& message, MsgIcon icon, MsgButtons buttons, const QString& caption)
{
    return PVMessageBox(parent, message, icon, buttons, MsgDefault::First, caption);
}

int PVMessageBox(QWidget* parent, const QString& message, MsgIcon icon, MsgButtons buttons, MsgDefault defaultButton,
                 const QString& caption)
{
    const QString text = LocalizeSystemPhrases(message);
    UserQuestion q;
    q.text = text;
    q.caption = caption;
    q.icon = icon;
    q.buttons = buttons;
    q.defaultButton = defaultButton;
    UserAnswer a;
    if (AskResponder(q, a))
        return a.result;
    if (!CanShowWindows()) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return DefaultAnswer(buttons);
    }

    return Presenter()->show(parent, text, icon, buttons, defaultButton, caption);
}
