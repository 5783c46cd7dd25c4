// The progress of a long piece of work on the user interface (printing, exporting): once it has
// run for about half a second, a modal dialog with a progress bar and 取消; 取消, Esc or closing
// the dialog asks the work to stop. Input reaches only that dialog while the work runs.
#pragma once

#include "pvframewidgets_export.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;

class PVFRAMEWIDGETS_EXPORT WorkProgress {
public:
    static constexpr int kShowAfterMs = 500;
    // text: what is being done; total: the count that Step reaches at the end.
    WorkProgress(QWidget* parent, const QString& text, qint64 total);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // `done` of the total so far; false once the user has cancelled. Cheap enough for every row.
    bool Step(qint64 done)
    {
        if (m_cancelled)
            return false;
        if (m_enabled && m_clock.elapsed() >= m_nextTick)
            Tick(done);
        return !m_cancelled;
    }
    bool Cancelled() const { return m_cancelled; }
    // A new text and total for the next stage of the same work.
    void SetStage(const QString& text, qint64 total);

    // The dialog once it is shown (object name "WorkProgressDialog", its button
    // "WorkProgressCancel"), else null.
    QDialog* Dialog() const { return m_dialog.data(); }
    // How long the work runs before the dialog shows; tests make it 0.
    static void SetShowAfterMs(int ms);

private:
    void Tick(qint64 done);
    void Show();

    QPointer<QWidget> m_parent;
    QString m_text;
    qint64 m_total;
    bool m_enabled = false;
    bool m_cancelled = false;
    QElapsedTimer m_clock;
    qint64 m_nextTick = 0;
    QPointer<QDialog> m_dialog;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
};
