/*
 * Keeps the user interface alive during a read that runs on its own thread. The guard calls Tick
 * during the read; once the wait is long enough Tick builds the dialog, then pumps input so a
 * click can reach QueryGuard::Cancel. RunInterruptibleRead joins guard, dialog and read and turns
 * a stop into a message and false.
 */
#include "QueryWait.h"

#include "QueryGuard.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QueryWait::QueryWait(QueryGuard& guard, QWidget* parent, const QString& text)
    : m_guard(guard), m_parent(parent), m_text(text.isEmpty() ? QStringLiteral("正在查询，请稍候……") : text)
{
    // Without a QApplication no widget can be made, so no tick is set and the read runs without a
    // dialog.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_guard.SetTick([this](std::int64_t elapsed) { Tick(elapsed); });
}

QueryWait::~QueryWait()
{
    // The tick holds this object, so it goes before the dialog and the object do.
    m_guard.SetTick(nullptr);
    delete m_dialog.data();
}

void QueryWait::Tick(long long elapsedMs)
{
    if (elapsedMs < kShowAfterMs)
        return;
    // Esc only hides the dialog: m_dialog stays set, so later ticks don't show it again.
    if (!m_dialog)
        Show();
    // Input reaches only the dialog (it is modal); timers wait, so that nothing else of the
    // program runs on the connection while the engine is inside the read.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
}

void QueryWait::Show()
{
    auto* dialog = new QDialog(m_parent ? m_parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("QueryWaitDialog"));
    dialog->setWindowTitle(QStringLiteral("请稍候"));
    // Set before show(), since a change of modality has no effect on a visible window.
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(m_text, dialog));
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("QueryWaitCancel"));
    cancel->setDefault(true);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [this] { m_guard.Cancel(); });
    // Esc and the window's close button.
    QObject::connect(dialog, &QDialog::rejected, dialog, [this] { m_guard.Cancel(); });
    m_dialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

bool RunInterruptibleRead(Connection& conn, QWidget* parent, const std::function<void()>& read,
                          const QString& failurePrefix)
{
    bool byUser = false;
    QString reason;
    {
        // The wait is declared after the guard so that it is destroyed first: its destructor still
        // calls the guard. Both are gone before the message box starts its own event loop.
        QueryGuard guard(conn);
        QueryWait wait(guard, parent);
        try {
            guard.Run([&] { read(); });
            return true;
        } catch (const DbError& e) {
            if (!IsQueryStop(e))
                throw;
            byUser = guard.Stopped() == QueryGuard::Stop::Cancelled;
            reason = QueryErrorText(e);
        }
    }
    if (!byUser)
        PVMessageBox(parent, failurePrefix + reason, MsgIcon::Warning);
    return false;
}
