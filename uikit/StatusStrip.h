// CStatusStrip: a line of framed text panes, each with its own width and text colour (grid totals).
#pragma once

#include "pvuikit_export.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class PVUIKIT_EXPORT CStatusStrip : public QWidget {
public:
    explicit CStatusStrip(QWidget* parent = nullptr);

    // Takes the place of a placeholder control of a dialog template: same parent,
    // geometry and visibility; the placeholder is hidden.
    bool Attach(QWidget* placeholder);

    void AddPane(int width, const QColor& color);
    void SetPaneText(int pane, const QString& text, bool redraw);
    QString GetPaneText(int pane) const;
    int GetPaneCount() const { return int(m_panes.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Pane {
        int width;
        QString text;
        QColor color;
    };
    std::vector<Pane> m_panes;
};
