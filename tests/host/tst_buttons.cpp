// The skinned dialog button: standard clicks, and the face it paints in each state.
#include "QXButton.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SkinnedButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        other = new QPushButton(QStringLiteral("取消"), dialog.get());
        button = new CQXButton(QStringLiteral("刷新(&U)"), dialog.get());
        button->setFixedSize(90, 26);
        layout->addWidget(other);
        layout->addWidget(button);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    QColor TopEdge() { return button->grab().toImage().pixelColor(button->width() / 2, 0); }

    std::unique_ptr<QDialog> dialog;
    QPushButton* other = nullptr;
    CQXButton* button = nullptr;
};

TEST_F(SkinnedButtonTest, InputClicksTheButtonSkinnedOrNot)
{
    struct Case {
        const char* input;
        bool skinned;
        bool enabled;
        int clicks;
    };
    const Case cases[] = {
        {"mouse", false, true, 1}, {"mouse", true, true, 1}, {"space", true, true, 1},
        {"mnemonic", true, true, 1}, {"mouse", true, false, 0}, {"mnemonic", true, false, 0},
        {"press-and-leave", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << (c.skinned ? " skinned" : "") << (c.enabled ? "" : " disabled"));
        if (c.skinned)
            button->CreateBmp();
        button->setEnabled(c.enabled);
        int reached = 0;
        auto connection = QObject::connect(button, &QPushButton::clicked, [&] { ++reached; });
        const QString input = QString::fromLatin1(c.input);
        if (input == "mouse") {
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (input == "space") {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
        } else if (input == "mnemonic") {
            QTest::keyClick(dialog.get(), Qt::Key_U, Qt::AltModifier);
            QTest::qWait(250);  // a mnemonic shows the press briefly before it clicks
        } else {
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, 5));
        }
        EXPECT_EQ(reached, c.clicks);
        QObject::disconnect(connection);
    }
}

// The top border row shows the face of the state (no anti-aliasing on a straight edge).
TEST_F(SkinnedButtonTest, SkinFollowsTheButtonState)
{
    button->CreateBmp();
    EXPECT_TRUE(button->IsSkinned());
    other->setFocus();
    button->setDefault(false);
    other->setDefault(true);

    struct Case {
        const char* state;
        CQXButton::Face face;
        QColor border;
    };
    const Case cases[] = {
        {"normal", CQXButton::FaceNormal, QColor(140, 151, 164)},
        {"hover", CQXButton::FaceHover, QColor(60, 127, 177)},
        {"pressed", CQXButton::FacePressed, QColor(44, 95, 138)},
        {"disabled", CQXButton::FaceDisabled, QColor(180, 184, 188)},
        {"default", CQXButton::FaceDefault, QColor(60, 127, 177)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const QString state = QString::fromLatin1(c.state);
        if (state == "hover")
            QTest::mouseMove(button, QPoint(10, 10));
        if (state == "pressed")
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
        if (state == "disabled")
            button->setEnabled(false);
        if (state == "default")
            button->setDefault(true);

        EXPECT_EQ(button->CurrentFace(), c.face);
        EXPECT_EQ(TopEdge(), c.border);

        if (state == "hover")
            QTest::mouseMove(other, QPoint(5, 5));
        if (state == "pressed")
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-30, 10));
        if (state == "disabled")
            button->setEnabled(true);
    }
}

TEST_F(SkinnedButtonTest, FaceIsAGradientAndFollowsResize)
{
    button->CreateBmp();
    QImage img = button->grab().toImage();
    const int x = button->width() / 4;  // clear of the centred caption
    const QColor high = img.pixelColor(x, 3), low = img.pixelColor(x, button->height() - 4);
    EXPECT_GT(high.lightness(), low.lightness());

    button->setFixedSize(140, 40);
    img = button->grab().toImage();
    EXPECT_EQ(img.size(), QSize(140, 40));
    EXPECT_EQ(img.pixelColor(70, 39), QColor(140, 151, 164));  // bottom border at the new size
}

TEST_F(SkinnedButtonTest, CaptionIsDrawnOnTheFace)
{
    button->CreateBmp();
    auto darkPixels = [&] {
        const QImage img = button->grab().toImage();
        int n = 0;
        for (int y = 3; y < img.height() - 3; ++y)
            for (int x = 3; x < img.width() - 3; ++x)
                n += img.pixelColor(x, y).lightness() < 100;
        return n;
    };
    const int withCaption = darkPixels();
    button->setText(QString());
    EXPECT_GT(withCaption, 20);
    EXPECT_EQ(darkPixels(), 0);
}

}  // namespace
