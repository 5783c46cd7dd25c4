// For tests of the module views and dialogs: the host's shared state on a test ledger, and the
// host's key translation. Header only: its users link the host kit and the module frame.
#pragma once

#include "ModuleDlg.h"
#include "PVVariant.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <memory>

// Points the host's shared state at a test ledger, working in several currencies, none chosen.
inline void PointHostStateAt(const ConnectionPtr& conn, const RecordsetPtr& rs)
{
    CPVVariant& v = PVGetVariant();
    v.m_pConnection = conn;
    v.m_pRecordset = rs;
    v.m_bOneCurrency = false;
    v.m_nCurrID = -1;
}

// Leaves the host's shared state without a ledger: no connection, an empty recordset.
inline void ResetHostState()
{
    CPVVariant& v = PVGetVariant();
    v.m_pConnection.reset();
    v.m_pRecordset = std::make_shared<Recordset>();
    v.m_bOneCurrency = false;
    v.m_nCurrID = -1;
}

// The host's key translation: keys anywhere in the view go through its accelerator table.
struct AccelFilter : QObject {
    CModuleDlg* dlg = nullptr;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !dlg || !dlg->m_hAccel)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int command = dlg->m_hAccel->CommandFor(Qt::Key(k->key()), k->modifiers());
        return command != 0 && dlg->OnCommand(command);
    }
};
