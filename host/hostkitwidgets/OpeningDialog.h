// The host's question for a chain's opening row: amount and date, preset to 0 and the entry's date.
#pragma once

#include "hostkitwidgets_export.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QDateEdit;
class QLineEdit;

class HOSTKITWIDGETS_EXPORT OpeningDialog : public QDialog {
public:
    // question: the ledger's text, which names the account and the currency asked about.
    OpeningDialog(const QString& question, std::int32_t nPresetDate, QWidget* parent = nullptr);

    std::int32_t Amount() const;  // hundredths, as the amount text reads
    std::int32_t DateInt() const; // yyyymmdd

    // Asks the user responder when one is installed (kind "opening"), else shows the dialog.
    // false: Cancel, or no way to ask.
    static bool Ask(const QString& question, std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nPresetDate,
                    std::int32_t& nAmount, std::int32_t& nDate, QWidget* parent = nullptr);

private:
    // OK: refused with a message while the amount is beyond what the ledger can store.
    void OnOK();

    QLineEdit* m_edtAmount;
    QDateEdit* m_dtDate;
};

// Makes the dialog the host's answer for a missing opening row (HostOpeningAsker).
HOSTKITWIDGETS_EXPORT void InstallOpeningDialog();
