// KEditListBox: an owner-drawn list of text entries whose entries can be renamed in place.
// Implemented in host/ktwinctrl/KEditListBox.cpp.
#pragma once

#include "ktwinctrl_export.h"

#include <QListWidget>
#include <QString>
#include <cstdint>

class KEditListBox;
class QLineEdit;

// Told when the user finishes an in-place edit; empty by default.
class KTWINCTRL_EXPORT IKEditListBox {
public:
    virtual ~IKEditListBox() = default;
    // The entry keeps its old text: the owner decides whether to call SetItemText.
    virtual void On_EditListBox_EndItemEdit(KEditListBox* list, int item, const QString& text) {}
};

class KTWINCTRL_EXPORT KEditListBox : public QListWidget {
    Q_OBJECT
public:
    explicit KEditListBox(QWidget* parent = nullptr);
    ~KEditListBox() override;

    void SetInterface(IKEditListBox* callback);

    // Entry operations; an index out of range gives -1 (and changes nothing).
    void ResetContent();
    int AddString(const QString& text);  // appended, the list is not sorted; returns its index
    int GetCount() const;
    int SetItemData(int item, std::intptr_t data);
    // -1 for an index out of range, so a stale index never reads as a plain entry's 0.
    std::intptr_t GetItemData(int item) const;
    int SetItemReadOnly(int item, int readOnly);  // non-zero: cannot be edited in place
    bool IsItemReadOnly(int item) const;
    int GetText(int item, QString& text) const;  // returns the text's length
    int SetItemText(int item, const QString& text);

    // Selection: -1 when none. SetCurSel(-1) clears it. Neither emits SelChange.
    int GetCurSel() const;
    int SetCurSel(int item);

    // Suspends repainting while the owner refills the list.
    void SetRedraw(bool redraw);

    // In-place edit: double click or F2 starts it, Enter or focus loss ends it (the callback is
    // told), Escape cancels it.
    bool EditItem(int item);
    void CancelEdit();
    bool IsEditing() const { return m_editItem >= 0; }
    int EditingItem() const { return m_editItem; }
    QLineEdit* Editor() const { return m_editor; }

signals:
    // The user changed the selection (mouse or keyboard); not sent for the calls above.
    void SelChange();

protected:
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EndEdit(bool commit);
    void PlaceEditor();
    bool Valid(int item) const { return item >= 0 && item < count(); }

    IKEditListBox* m_callback = nullptr;
    QLineEdit* m_editor = nullptr;
    int m_editItem = -1;
    bool m_ending = false;
    int m_quiet = 0;  // > 0 while our own calls change the selection
};
