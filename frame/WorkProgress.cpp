#include "WorkProgress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>

namespace {

std::atomic<int> g_showAfterMs{WorkProgress::kShowAfterMs};
// Events are let through this often; more would slow the work, less would make the dialog stiff.
constexpr qint64 kTickMs = 40;

}  // namespace

void WorkProgress::SetShowAfterMs(int ms) { g_showAfterMs = ms; }

WorkProgress::WorkProgress(QWidget* parent, const QString& text, qint64 total)
    : m_parent(parent), m_text(text), m_total(std::max<qint64>(1, total))
{
    m_enabled = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    m_nextTick = g_showAfterMs;
    m_clock.start();
}

WorkProgress::~WorkProgress() { delete m_dialog.data(); }

void WorkProgress::SetStage(const QString& text, qint64 total)
{
    m_text = text;
    m_total = std::max<qint64>(1, total);
    if (m_dialog) {
        m_label->setText(m_text);
        m_bar->setValue(0);
    }
}

void WorkProgress::Tick(qint64 done)
{
    if (!m_dialog)
        Show();
    m_bar->setValue(int(std::clamp<qint64>(done * 1000 / m_total, 0, 1000)));
    // Input reaches only the dialog (it is modal); timers wait, so that nothing else of the
    // program runs while the work is half done.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    m_nextTick = m_clock.elapsed() + kTickMs;
}

void WorkProgress::Show()
{
    auto* dialog = new QDialog(m_parent ? m_parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("WorkProgressDialog"));
    dialog->setWindowTitle(QStringLiteral("请稍候"));
    dialog->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(dialog);
    m_label = new QLabel(m_text, dialog);
    layout->addWidget(m_label);
    m_bar = new QProgressBar(dialog);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(320);
    layout->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("WorkProgressCancel"));
    cancel->setDefault(true);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [this] { m_cancelled = true; });
    // Esc and the window's close button.
    QObject::connect(dialog, &QDialog::rejected, dialog, [this] { m_cancelled = true; });
    m_dialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
