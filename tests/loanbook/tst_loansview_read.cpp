// The loans view's list read is bounded and interruptible: a loan view that never ends leaves an
// empty list with its reason, or stops at 取消 in the wait dialog, and the program goes on.
#include "LoanbookDlg_LN.h"
#include "ModuleViewSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class LoansViewRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        PointHostStateAt(conn, rs);
        // A loan view that makes rows without end (the list sorts them, so they are kept).
        conn->Execute(
            "DROP VIEW v_Loanbook;"
            "CREATE VIEW v_Loanbook AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) "
            "SELECT x AS nID, 0 AS nAction, 0 AS nOK, '' AS sPerson, NULL AS dateIntRe, 20240101 AS nDate, "
            "x AS nInOut, 1 AS nAccountID, 1 AS nCurrID, '' AS sRemark, 0.0 AS fConversionInOut FROM r");
        host.resize(900, 500);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void TearDown() override
    {
        dlg.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_TRUE(w == &host || !w->isVisible()) << w->metaObject()->className();
        ResetHostState();
    }
    CLoanbookDlg_LN& Create()
    {
        dlg = std::make_unique<CLoanbookDlg_LN>(&host);
        dlg->CreateDlg(&host);
        dlg->setGeometry(0, 60, 800, 400);
        dlg->ShowDlg(true);
        return *dlg;
    }

    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("loans.pvd"));
    RecordsetPtr rs = std::make_shared<Recordset>();
    QWidget host;
    std::unique_ptr<CLoanbookDlg_LN> dlg;
};

TEST_F(LoansViewRead, AnEndlessLoanViewIsCappedAndExplained)
{
    // On a server the cap is the session's temp_file_limit, which the test server's role may set
    // (for a role that may not, only the server's administrator bounds it).
    RecordingResponder responder;
    QElapsedTimer t;
    t.start();
    CLoanbookDlg_LN& v = Create();
    EXPECT_LT(t.elapsed(), 60000);
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_TRUE(responder.lastText().startsWith(QStringLiteral("借贷列表没有读完：查询需要的临时空间超过了")))
        << responder.lastText().toStdString();
    EXPECT_EQ(v.Grid().GetRows(), 1);
    EXPECT_FALSE(rs->IsOpen());
}

TEST_F(LoansViewRead, CancelInTheWaitDialogStopsTheList)
{
    struct Clicker : QObject {
        bool clicked = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* dialog = qobject_cast<QDialog*>(o);
            if (e->type() == QEvent::Show && dialog && dialog->objectName() == QLatin1String("QueryWaitDialog")) {
                QMetaObject::invokeMethod(
                    dialog,
                    [this, dialog] {
                        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("QueryWaitCancel")), Qt::LeftButton);
                        clicked = true;
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }
    } clicker;
    // Endless but flat: every row is filtered out before the sort, so no cap can end the read
    // before the wait dialog shows, however fast the machine.
    conn->Execute(
        "DROP VIEW v_Loanbook;"
        "CREATE VIEW v_Loanbook AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) "
        "SELECT x AS nID, 0 AS nAction, 0 AS nOK, '' AS sPerson, NULL AS dateIntRe, 20240101 AS nDate, "
        "x AS nInOut, 1 AS nAccountID, 1 AS nCurrID, '' AS sRemark, 0.0 AS fConversionInOut FROM r WHERE x < 0");
    qApp->installEventFilter(&clicker);
    RecordingResponder responder;
    CLoanbookDlg_LN& v = Create();
    qApp->removeEventFilter(&clicker);
    EXPECT_TRUE(clicker.clicked);
    EXPECT_TRUE(responder.questions().empty()) << responder.lastText().toStdString();
    EXPECT_EQ(v.Grid().GetRows(), 1);
    EXPECT_TRUE(v.isVisible());
}

}  // namespace
