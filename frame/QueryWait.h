// The wait of a read on the user interface: once it has run for about half a second, a modal
// dialog with 取消; 取消, Esc or closing the dialog stops the read (QueryGuard).
#pragma once

#include "pvframewidgets_export.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class Connection;
class QueryGuard;
class QWidget;

class PVFRAMEWIDGETS_EXPORT QueryWait {
public:
    static constexpr int kShowAfterMs = 500;
    // text: what is being waited for; the default says a query runs.
    QueryWait(QueryGuard& guard, QWidget* parent, const QString& text = QString());
    ~QueryWait();
    QueryWait(const QueryWait&) = delete;
    QueryWait& operator=(const QueryWait&) = delete;

    // The dialog once it is shown (object name "QueryWaitDialog"), else null.
    QDialog* Dialog() const { return m_dialog.data(); }

private:
    void Tick(long long elapsedMs);
    void Show();

    QueryGuard& m_guard;
    QPointer<QWidget> m_parent;
    QString m_text;
    QPointer<QDialog> m_dialog;
};

// Runs read under a QueryGuard on conn with the wait dialog. When the guard stops or a cap refuses
// the read, shows failurePrefix and the reason (nothing after the user's own 取消) and returns
// false; the program goes on. Any other DbError passes on to the caller.
PVFRAMEWIDGETS_EXPORT bool RunInterruptibleRead(Connection& conn, QWidget* parent, const std::function<void()>& read,
                                                const QString& failurePrefix);
