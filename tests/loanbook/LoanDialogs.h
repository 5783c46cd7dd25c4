// Driving the loans module's modal dialogs from a test: the view on a small real ledger, a hook
// that acts on the next modal dialog from inside its loop, typed input, the ledger invariants.
#pragma once

#include "LedgerCheck.h"
#include "LoanPosting.h"
#include "LoanbookDlg_LN.h"
#include "MessageBoxes.h"
#include "ModuleViewSupport.h"
#include "PVVariant.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <memory>

// Runs act on the next modal dialog of type T as soon as it shows, from inside its exec().
// A dialog that act leaves open is closed (and reported), so that no test can hang in it.
template <class T>
void OnNextModal(std::function<void(T&)> act)
{
    auto* timer = new QTimer;
    auto polls = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, act] {
        T* dlg = dynamic_cast<T*>(QApplication::activeModalWidget());
        // Shown is not yet active: on a busy machine the activation (and so the focus) comes a
        // little later. Wait for it, for a while; a platform that never activates still gets its turn.
        const bool ready = dlg && dlg->isVisible() && (QApplication::activeWindow() == dlg || *polls > 400);
        if (!ready) {
            if (++*polls > 4000) {
                timer->stop();
                timer->deleteLater();
                ADD_FAILURE() << "the expected dialog never opened";
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(*dlg);
        if (dlg->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            dlg->reject();
        }
    });
    timer->start();
}

// Cancels every modal dialog of type T that opens while it lives, and counts them.
template <class T>
class CancelEveryModal {
public:
    CancelEveryModal()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            T* dlg = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (dlg && dlg->isVisible()) {
                ++m_count;
                dlg->reject();
            }
        });
        m_timer.start(5);
    }
    int count() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
};

// The real message boxes on the offscreen platform too, for as long as it lives, so that a test
// presses its keys on the box the user sees.
class RealMessageBoxes {
public:
    RealMessageBoxes() { SetMessageBoxPresenter(&kShown); }
    ~RealMessageBoxes() { InstallMessageBoxes(); }

private:
    static bool Always() { return true; }
    static constexpr MessageBoxPresenter kShown{&Always, &ShowMessageBox};
};

// Presses key where the keyboard reaches the next message box (its focus, else the box), and
// keeps the box's text.
inline void PressOnNextBox(Qt::Key key, QString* text)
{
    OnNextModal<QMessageBox>([key, text](QMessageBox& box) {
        *text = box.text();
        QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
        QTest::keyClick(target, key);
    });
}

// Clicks the button of the next message box.
inline void ClickOnNextBox(QMessageBox::StandardButton button)
{
    OnNextModal<QMessageBox>([button](QMessageBox& box) {
        if (QAbstractButton* b = box.button(button))
            QTest::mouseClick(b, Qt::LeftButton);
    });
}

// Types text key by key; characters beyond ASCII arrive as an input method's key events do.
inline void TypeText(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(w, ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
}

// Replaces an edit's text the way a user does: select it all with the keys, then type.
inline void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        TypeText(edit, text);
}

inline void ExpectLedgerHolds(Connection& conn)
{
    const LedgerCheckResult r = CheckLedger(conn);
    for (const LedgerViolation& v : r.violations)
        ADD_FAILURE() << FormatViolation(v).toStdString();
}

// Everything a loan or repayment write can touch, row by row.
inline QStringList LoanLedgerRows(Connection& conn)
{
    QStringList rows;
    for (const char* sql : {"SELECT 'InOut', * FROM InOut ORDER BY nID", "SELECT 'Loanbook', * FROM Loanbook ORDER BY nID",
                            "SELECT 'LNReturn', * FROM LNReturn ORDER BY nID"}) {
        Statement st(conn, sql);
        while (st.Step()) {
            QStringList cells;
            for (int c = 0; c < st.ColumnCount(); ++c)
                cells << (st.IsNull(c) ? QStringLiteral("NULL") : st.GetText(c));
            rows << cells.join(QLatin1Char('|'));
        }
    }
    return rows;
}

// For a death test of a write that fails: answers every question as the user would go on (是, OK)
// and, when the failure report (the stop box) comes, says on stderr "已回滚" if no transaction is
// left and the rows are those of `before`, else "没有回滚".
class RollbackWitness {
public:
    RollbackWitness(Connection& conn, QStringList before)
    {
        m_previous = SetUserResponder([&conn, before](const UserQuestion& q) {
            if (q.icon == MsgIcon::Stop) {
                const bool rolledBack = conn.TransactionDepth() == 0 && LoanLedgerRows(conn) == before;
                std::fprintf(stderr, "%s\n", rolledBack ? "已回滚" : "没有回滚");
                std::fflush(stderr);
            }
            const bool yesNo = q.buttons == MsgButtons::YesNo || q.buttons == MsgButtons::YesNoCancel;
            return UserAnswer{yesNo ? IDYES : IDOK, {}};
        });
    }
    ~RollbackWitness() { SetUserResponder(m_previous); }

private:
    UserResponder m_previous;
};

// Makes every statement of `what` (INSERT, UPDATE or DELETE) on `table` fail with "触发器拒绝".
inline void RefuseWrites(Connection& conn, const char* what, const char* table)
{
    AddTestTrigger(conn, QStringLiteral("refuse_write"), QStringLiteral("BEFORE ") + QLatin1String(what),
                   QLatin1String(table), {}, {}, QStringLiteral("触发器拒绝"));
}

// Opens the protected parts the host never calls.
struct LoansViewProbe : CLoanbookDlg_LN {
    using CLoanbookDlg_LN::CLoanbookDlg_LN;
};

// A ledger with the starting content and a second currency (dollars, id 2), the host's shared
// state pointing at it, and the loans view on demand.
class LoanDialogFixture : public ::testing::Test {
protected:
    static constexpr std::int32_t kCny = 1;
    static constexpr std::int32_t kUsd = 2;
    static constexpr std::int32_t kBank = 1;

    void SetUp() override
    {
        PointHostStateAt(conn, rs);
        conn->Execute("INSERT INTO [Currency] (sName,sSign,nShowFormat,bMain,nSerial,fRate) VALUES ('美元','$',1,0,2,7.0)");
        host.resize(900, 500);
    }
    void TearDown() override
    {
        view.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_TRUE(w == &host || !w->isVisible()) << w->metaObject()->className();
        ResetHostState();
    }

    CLoanbookDlg_LN& CreateView()
    {
        view = std::make_unique<LoansViewProbe>(&host);
        view->CreateDlg(&host);
        view->setGeometry(0, 60, 800, 400);
        view->ShowDlg(true);
        return *view;
    }

    std::int32_t Scalar(const QString& sql)
    {
        rs->Open(sql, conn.get());
        const std::int32_t n = rs->IsEOF() || rs->IsNull("n") ? -1 : rs->GetLong("n");
        rs->Close();
        return n;
    }

    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("loans.pvd"));
    RecordsetPtr rs = std::make_shared<Recordset>();
    LoanPoster poster{conn, rs};
    QWidget host;
    std::unique_ptr<LoansViewProbe> view;
};
