/*
 * Helps tests look at output and menus from outside: runs pdftotext for a PDF's text, finds menu
 * actions by the id in their data, and drives a popup while its opener is blocked.
 */
#include "GuiSupport.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QAction* ActionOf(QMenu* popup, int id)
{
    for (QAction* a : popup->actions())
        if (!a->isSeparator() && a->data().toInt() == id)
            return a;
    return nullptr;
}

bool WithPopup(const std::function<void()>& open, const std::function<void(QMenu*)>& use)
{
    bool seen = false;
    // Queued before open() because a menu's exec blocks; its nested event loop fires the timer.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        seen = popup != nullptr;
        if (popup)
            use(popup);
    });
    open();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    return seen;
}
