// CBtnToolBar: the row of bitmap buttons a module places in the host window, slid by its grip.
#pragma once

#include "pvuikit_export.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <vector>

class DBitmapButton;
class QTimer;

// Told of clicks on the strip's buttons.
class PVUIKIT_EXPORT IBtnToolBar {
public:
    virtual ~IBtnToolBar() = default;
    virtual void OnBtnToolBarBnClicked(int stripId, int buttonId) {}
};

class PVUIKIT_EXPORT CBtnToolBar : public QWidget {
    Q_OBJECT
public:
    CBtnToolBar();
    ~CBtnToolBar() override;

    // The owner's bitmap, given to every button as its fifth image; set before Create.
    void SetSharedBitmap(const QPixmap& bitmap);
    // A plain child of parent at rect (left, top, right+1, bottom+1 as QRect), hidden, with id.
    bool Create(QWidget* parent, const QRect& rect, int id);
    void SetInterface(IBtnToolBar* callback);
    int GetDlgCtrlID() const;

    void AddButton(int id, const QString& caption, const QPixmap& first, const QPixmap& second,
                   const QPixmap& third);
    void AddSeparator();
    int NextX() const;
    DBitmapButton* Button(int id) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    struct Item {
        int kind;  // 0 button, 1 separator
        DBitmapButton* button;
        int x;
    };
    void OnButtonClicked(int id);
    void OnSlideTick();
    void MoveBy(int dx);
    // Grip hit test, run before every mouse message: on-grip flag and grip offset.
    bool HitGrip(const QPointF& local);
    void UpdateCursor();

    QPixmap m_sharedBitmap;
    bool m_tracking = false;
    int m_gripOffset = 0;
    bool m_dragging = false;
    bool m_onGrip = false;
    bool m_moving = false;
    IBtnToolBar* m_callback = nullptr;
    int m_nextX = 7;
    int m_id = 0;
    std::vector<Item> m_items;
    QTimer* m_slideTimer = nullptr;
};
