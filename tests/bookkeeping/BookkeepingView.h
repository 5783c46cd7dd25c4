// The bookkeeping view on a real ledger, as the host embeds it: created on a host window, the
// host's shared state pointed at the ledger, keys through the view's accelerator table.
#pragma once

#include "BookkeepingDlg_BK.h"
#include "ModuleViewSupport.h"
#include "PVVariant.h"
#include "TestSupport.h"
#include "ToolArt.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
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

// Opens the protected parts the host never calls.
struct BookkeepingProbe : CBookkeepingDlg_BK {
    using CBookkeepingDlg_BK::CBookkeepingDlg_BK;
    using CModuleDlg::GetDlgItem;
};

class BookkeepingViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        dlg.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(w, &host) << w->metaObject()->className();
        ResetHostState();
    }

    void Open(const QString& path)
    {
        conn = std::make_shared<Connection>(path);
        PointHostStateAt(conn, rs);
    }
    void OneCurrency(std::int32_t nCurrID)
    {
        PVGetVariant().m_bOneCurrency = true;
        PVGetVariant().m_nCurrID = nCurrID;
    }

    BookkeepingProbe& Create()
    {
        host.resize(1000, 600);
        toolBarBitmap = PaintToolBarSkin(51);
        dlg = std::make_unique<BookkeepingProbe>(&host);
        dlg->m_pToolBarBitmap = &toolBarBitmap;
        dlg->CreateDlg(&host);
        dlg->setGeometry(0, 60, 1000, 540);
        dlg->ShowDlg(true);
        accel.dlg = dlg.get();
        qApp->installEventFilter(&accel);
        return *dlg;
    }
    void ShowHost()
    {
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // The register's rows as pvledger register prints them: tab-separated, no fixed column.
    QStringList GridLines()
    {
        QStringList lines;
        CKestrinGrid& g = dlg->Grid();
        for (int r = 1; r < g.GetRows(); ++r) {
            QStringList cells;
            for (int c = 1; c <= 7; ++c)
                cells << g.GetCellValue(r, c);
            lines << cells.join('\t');
        }
        return lines;
    }
    QStringList StatusLines()
    {
        return {dlg->StatusStrip().GetPaneText(0), dlg->StatusStrip().GetPaneText(1),
                dlg->StatusStrip().GetPaneText(2)};
    }
    QStringList PaneTexts()
    {
        QStringList texts;
        for (int i = 0; i < dlg->AccountList().GetCount(); ++i) {
            QString t;
            dlg->AccountList().GetText(i, t);
            texts << t;
        }
        return texts;
    }

    ~BookkeepingViewTest() override { qApp->removeEventFilter(&accel); }

    RecordsetPtr rs = std::make_shared<Recordset>();
    ConnectionPtr conn;
    QWidget host;
    QPixmap toolBarBitmap;
    std::unique_ptr<BookkeepingProbe> dlg;
    AccelFilter accel;
};
