// Message boxes in the core library alone: no presenter means no window, and the safe answer.
#include "UserPrompt.h"

#include <gtest/gtest.h>
#include <functional>

namespace {
int g_shown = 0;
MsgDefault g_default = MsgDefault::Third;
bool CanAlwaysShow() { return true; }
// IDYES differs from the safe answer IDNO and from the responder's IDNO, so the result of a YesNo
// box shows that the presenter gave it.
int ShowYes(QWidget*, const QString&, MsgIcon, MsgButtons, MsgDefault defaultButton, const QString&)
{
    ++g_shown;
    g_default = defaultButton;
    return IDYES;
}
const MessageBoxPresenter kCounting{&CanAlwaysShow, &ShowYes};
}  // namespace

TEST(UserPrompt, WithoutAPresenterEveryBoxTakesTheSafeAnswer)
{
    SetMessageBoxPresenter(nullptr);
    EXPECT_FALSE(CanShowWindows());
    // The safe answer is Cancel where the box has it, otherwise No, and OK when that is the only
    // button.
    const struct {
        MsgButtons buttons;
        int answer;
    } cases[] = {{MsgButtons::Ok, IDOK},
                 {MsgButtons::OkCancel, IDCANCEL},
                 {MsgButtons::YesNo, IDNO},
                 {MsgButtons::YesNoCancel, IDCANCEL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        EXPECT_EQ(PVMessageBox(nullptr, QStringLiteral("没有窗口"), MsgIcon::Warning, c.buttons), c.answer);
    }
}

TEST(UserPrompt, AnInstalledPresenterShowsTheBoxAndTheResponderComesFirst)
{
    g_shown = 0;
    SetMessageBoxPresenter(&kCounting);
    EXPECT_TRUE(CanShowWindows());
    EXPECT_EQ(PVMessageBox(nullptr, QStringLiteral("问题"), MsgIcon::Question, MsgButtons::YesNo), IDYES);
    EXPECT_EQ(g_shown, 1);

    // The count staying at 1 below proves that the presenter is not called once a responder
    // answers.
    SetUserResponder([](const UserQuestion&) { return UserAnswer{IDNO, {}}; });
    EXPECT_EQ(PVMessageBox(nullptr, QStringLiteral("问题"), MsgIcon::Question, MsgButtons::YesNo), IDNO);
    EXPECT_EQ(g_shown, 1);
    SetUserResponder({});
    SetMessageBoxPresenter(nullptr);
}

// The box is told which button Enter presses; without a choice it is the first, as before.
TEST(UserPrompt, TheDefaultButtonReachesThePresenterAndTheResponder)
{
    SetMessageBoxPresenter(&kCounting);
    const struct {
        const char* name;
        std::function<int()> ask;
        MsgDefault expected;
    } cases[] = {
        {"no choice", [] { return PVMessageBox(nullptr, QStringLiteral("问题"), MsgIcon::None, MsgButtons::YesNo); },
         MsgDefault::First},
        {"否 chosen",
         [] {
             return PVMessageBox(nullptr, QStringLiteral("删除？"), MsgIcon::None, MsgButtons::YesNo, MsgDefault::Second);
         },
         MsgDefault::Second},
        {"with a caption",
         [] {
             return PVMessageBox(nullptr, QStringLiteral("删除？"), MsgIcon::Question, MsgButtons::YesNoCancel,
                                 MsgDefault::Third, QStringLiteral("标题"));
         },
         MsgDefault::Third},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that matches no expected button, so one left from the previous case cannot pass
        // the check.
        g_default = MsgDefault(-1);
        c.ask();
        EXPECT_EQ(g_default, c.expected);
        UserQuestion seen;
        // Captures the local seen by reference, so the responder has to be removed before this
        // pass ends.
        SetUserResponder([&seen](const UserQuestion& q) {
            seen = q;
            return UserAnswer{IDNO, {}};
        });
        c.ask();
        SetUserResponder({});
        EXPECT_EQ(seen.defaultButton, c.expected);
    }
    SetMessageBoxPresenter(nullptr);
}
