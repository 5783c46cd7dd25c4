// CMoveBar: the draggable divider between two panes of a module dialog; the owner moves it.
#pragma once

#include "pvuikit_export.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

// Each pane beside a divider keeps at least this width, so neither can vanish.
constexpr int kMoveBarMinPane = 40;
// The left edge at which a divider barWidth wide stays inside a view viewWidth wide, whatever a
// stored setting or a drag past the edge asked for: kMoveBarMinPane from either edge, or the
// middle of a view too narrow for that.
PVUIKIT_EXPORT int MoveBarLeftWithin(int left, int barWidth, int viewWidth);

// Told where the user dropped a move bar.
class PVUIKIT_EXPORT IMoveBar {
public:
    virtual ~IMoveBar() = default;
    // from, to: the dropped outline's left and right edges (right exclusive) in the
    // parent's client coordinates.
    virtual void OnMoveBarEndMove(int id, int from, int to) {}
};

class PVUIKIT_EXPORT CMoveBar : public QWidget {
public:
    CMoveBar();
    ~CMoveBar() override;

    // A visible child of parent at rect, with control id.
    bool Create(QWidget* parent, const QRect& rect, int id);
    void SetInterface(IMoveBar* callback) { m_callback = callback; }
    // The modules always use the vertical divider (false); true moves up and down instead.
    void SetHorizontal(bool horizontal);
    int GetDlgCtrlID() const { return m_id; }
    bool IsDragging() const { return m_dragging; }
    // The outline while dragging, in screen coordinates.
    QRect OutlineRect() const { return m_outline; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowOutline();
    void HideOutline();
    QRect ParentScreenRect() const;

    IMoveBar* m_callback = nullptr;
    bool m_horizontal = false;
    bool m_dragging = false;
    QRect m_outline;
    int m_offset = 0;
    QPoint m_lastPos;
    int m_id = 0;
    QPointer<QWidget> m_overlay;
};
