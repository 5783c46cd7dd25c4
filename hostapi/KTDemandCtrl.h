// CKTDemandCtrl: the modules' wrapper of ConditionControl, the query-condition control; one call per dispatch id.
// Implemented with the control in host/ktdemand/ConditionControl.cpp.
#pragma once

#include "ktdemand_export.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QWidget>
#include <cstdint>

class ConditionControl;

// Dispatch ids of the condition control (1, 11 and 14 are not used).
enum class KTDemandDispId : int {
    AddField = 2,
    AddListValue = 3,
    AddItem = 4,
    DeleteItem = 5,
    GetCurSel = 6,
    SetCurSel = 7,
    DecreaseLevel = 8,
    IncreaseLevel = 9,
    GetCondition = 10,
    AddTreeNode = 12,
    AddTreeValue = 13,
    SaveFile = 15,
    LoadFile = 16,
    GetErrorText = 17,
    GetItemCount = 18,
    Clear = 19,
    CheckCondition = 20,
    InsertItem = 21,
};

class KTDEMAND_EXPORT CKTDemandCtrl : public QWidget {
    Q_OBJECT
public:
    // Creates the control inside the wrapper, which it fills.
    explicit CKTDemandCtrl(QWidget* parent = nullptr);
    ~CKTDemandCtrl() override;

    bool AddField(const QString& caption, const QString& name, std::int16_t kind, std::int32_t reserved);
    bool AddListValue(std::int16_t list, const QString& text, std::int32_t value);
    std::int32_t AddItem(std::int16_t flag);
    void DeleteItem(std::int32_t index, std::int16_t flag);
    std::int32_t GetCurSel();
    void SetCurSel(std::int32_t index);
    std::int16_t DecreaseLevel(std::int32_t index);
    std::int16_t IncreaseLevel(std::int32_t index);
    QString GetCondition();
    std::int32_t AddTreeNode(std::int16_t list, const QString& text, std::int32_t value, std::int32_t parent);
    std::int32_t AddTreeValue(std::int16_t list, const QString& text, std::int32_t value, std::int32_t parent);
    bool SaveFile(const QString& path, const QString& ident, std::int32_t version, const QString& extra);
    bool LoadFile(const QString& path, const QString& ident, std::int32_t version);
    QString GetErrorText();
    std::int32_t GetItemCount();
    void Clear(std::int16_t flag);
    bool CheckCondition();
    std::int32_t InsertItem(std::int32_t index, std::int16_t flag);

    // The late-bound call every operation above goes through.
    QVariant InvokeHelper(KTDemandDispId id, const QVariantList& args);

    ConditionControl* Control() const { return m_pCtrl; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ConditionControl* m_pCtrl;
};
