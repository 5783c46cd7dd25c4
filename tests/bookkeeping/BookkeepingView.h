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
#include <gtest/gtest.h>
#include <memory>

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
