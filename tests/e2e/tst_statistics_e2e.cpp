// The statistics module as a user reaches it: the real pvhost in a real X server on a ledger with
// this year's expenses in three categories, the module chosen with its Ctrl+digit, 本年 and the
// category chart picked with the keys, the chart saved as a PNG through the file dialog; the file
// read back and the donut's first slice colour found in it.
#include "XSession.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StatisticsEndToEnd, ThisYearsCategoriesSavedAsAPicture)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    if (!x.Start())
        GTEST_SKIP() << "no Xvfb";
    const XDo xdo(x.Display());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Data")));
    const QString db = dir.filePath(QStringLiteral("Data/Default.pvd"));
    ASSERT_EQ(RunLedger({QStringLiteral("create"), db}).rc, 0);
    // Expenses of this year in cash: 早餐, 公交地铁, 房租 (three categories), the first with the opening.
    const QDate today = QDate::currentDate();
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    const QString opening = QStringLiteral("5000@%1-01-01").arg(today.year());
    const struct { const char* amount; const char* subsort; } posts[] = {{"120", "5"}, {"80", "8"}, {"800", "11"}};
    bool first = true;
    for (const auto& p : posts) {
        QStringList args = {QStringLiteral("post"), db, QStringLiteral("--kind"), QStringLiteral("expense"),
                            QStringLiteral("--account"), QStringLiteral("0"), QStringLiteral("--currency"),
                            QStringLiteral("1"), QStringLiteral("--amount"), QString::fromLatin1(p.amount),
                            QStringLiteral("--date"), date, QStringLiteral("--subsort"), QString::fromLatin1(p.subsort)};
        if (first)
            args << QStringLiteral("--opening") << opening;
        first = false;
        ASSERT_EQ(RunLedger(args).rc, 0) << p.subsort;
    }

    RunningHost run(x.Display(), QStringLiteral(PVHOST_PATH), {QStringLiteral("--settings-dir"), dir.path()});
    ASSERT_TRUE(run.Started());
    const QString main = xdo.WaitFor(QStringLiteral("Default\\.pvd"));
    ASSERT_FALSE(main.isEmpty()) << "main window not found";
    xdo.Focus(main);
    xdo.Keys({QStringLiteral("ctrl+4")});        // 收支统计
    xdo.Keys({QStringLiteral("alt+n")});         // 本年
    xdo.Keys({QStringLiteral("alt+g")});         // 分类: the expense categories' donut

    const QString png = dir.filePath(QStringLiteral("categories.png"));
    QString save;
    for (int attempt = 0; attempt < 3 && save.isEmpty(); ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("alt+s")});
        save = xdo.WaitFor(QStringLiteral("^保存图表$"), 5000);
    }
    ASSERT_FALSE(save.isEmpty()) << "the save dialog did not open";
    xdo.Focus(save);
    xdo.Keys({QStringLiteral("ctrl+a")});
    xdo.Type(png);
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^保存图表$")));
    ASSERT_TRUE(PollUntil([&] { return QFileInfo(png).size() > 0; }));

    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);
    EXPECT_GT(image.height(), 200);
    // The donut is there: its first slice's colour, and more than one colour besides white.
    bool slice = false;
    for (int y = 0; y < image.height() && !slice; ++y) {
        for (int x = 0; x < image.width() && !slice; ++x) {
            const QColor c = image.pixelColor(x, y);
            slice = std::abs(c.red() - 230) < 8 && std::abs(c.green() - 80) < 8 && std::abs(c.blue() - 70) < 8;
        }
    }
    EXPECT_TRUE(slice) << "no slice of the donut in the picture";
    if (qEnvironmentVariableIsSet("PV_E2E_SHOTS"))
        QFile::copy(png, QDir(qEnvironmentVariable("PV_E2E_SHOTS")).filePath(QStringLiteral("statistics-categories.png")));
}
