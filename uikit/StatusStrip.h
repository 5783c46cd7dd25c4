// CStatusStrip: a line of framed text panes, each with its own width and text colour (grid totals).
#pragma once

#include "pvuikit_export.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class QFontMetrics;

class PVUIKIT_EXPORT CStatusStrip : public QWidget {
public:
    explicit CStatusStrip(QWidget* parent = nullptr);

    // Takes the place of a placeholder control of a dialog template: same parent,
    // geometry and visibility; the placeholder is hidden.
    bool Attach(QWidget* placeholder);

    // width is the pane's least width: a pane grows to show its whole text.
    void AddPane(int width, const QColor& color);
    void SetPaneText(int pane, const QString& text, bool redraw);
    QString GetPaneText(int pane) const;
    int GetPaneCount() const { return int(m_panes.size()); }
    // The pane's text as painted: all of it, or the right part that fits before the strip's
    // right edge cuts the pane (empty when the pane is not shown at all).
    QString ShownPaneText(int pane) const;
    // The strip's width at which every pane shows its whole text.
    int WholeWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Pane {
        int width;
        QString text;
        QColor color;
    };
    // Where each pane goes: its box (inclusive right edge) and the room for its text.
    struct PaneBox {
        int left, right;
        QRect textRect;
    };
    std::vector<PaneBox> Layout() const;
    static int PaneWidth(const Pane& pane, const QFontMetrics& fm);
    QFont PaneFont() const;

    std::vector<Pane> m_panes;
};
