// Message boxes in the core library alone: no presenter means no window, and the safe answer.
#include "UserPrompt.h"

#include <gtest/gtest.h>

namespace {
int g_shown = 0;
bool CanAlwaysShow() { return true; }
int ShowYes(QWidget*, const QString&, MsgIcon, MsgButtons, const QString&)
{
    ++g_shown;
    return IDYES;
}
const MessageBoxPresenter kCounting{&CanAlwaysShow, &ShowYes};
}  // namespace

TEST(UserPrompt, WithoutAPresenterEveryBoxTakesTheSafeAnswer)
{
    SetMessageBoxPresenter(nullptr);
    EXPECT_FALSE(CanShowWindows());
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

    SetUserResponder([](const UserQuestion&) { return UserAnswer{IDNO, {}}; });
    EXPECT_EQ(PVMessageBox(nullptr, QStringLiteral("问题"), MsgIcon::Question, MsgButtons::YesNo), IDNO);
    EXPECT_EQ(g_shown, 1);
    SetUserResponder({});
    SetMessageBoxPresenter(nullptr);
}
