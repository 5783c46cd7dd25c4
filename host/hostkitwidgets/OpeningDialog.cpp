/*
 * Puts the question for a missing opening row to the user and turns the answer into an integer
 * amount and date. InstallOpeningDialog registers a DialogAsker, whose two calls both end in
 * OpeningDialog::Ask. Ask passes the question to ResponderOpeningAsker or runs the dialog modally.
 * The OK button goes through OnOK, so Ask reads Amount and DateInt only after the amount text has
 * passed the range check.
 */
#include "OpeningDialog.h"

#include "IOTableOper.h"
#include "MoneyText.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
class DialogAsker : public IOpeningAsker {
public:
    bool AskOpening(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nPresetDate, std::int32_t& nAmount,
                    std::int32_t& nDate) override
    {
        // Builds the question from the two ids, then takes the same path as a caller that brings
        // its own text.
        return AskOpeningQuestion(OpeningQuestionText(QString::number(nAccountID), QString::number(nCurrID)),
                                  nAccountID, nCurrID, nPresetDate, nAmount, nDate);
    }

    bool AskOpeningQuestion(const QString& question, std::int32_t nAccountID, std::int32_t nCurrID,
                            std::int32_t nPresetDate, std::int32_t& nAmount, std::int32_t& nDate) override
    {
        return OpeningDialog::Ask(question, nAccountID, nCurrID, nPresetDate, nAmount, nDate,
                                  QApplication::activeWindow());
    }
};
}  // namespace

void InstallOpeningDialog()
{
    // Registered by address, so the asker is static and outlives this call; calling again
    // registers the same object.
    static DialogAsker asker;
    SetHostOpeningAsker(&asker);
}

OpeningDialog::OpeningDialog(const QString& question, std::int32_t nPresetDate, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("开户金额"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(question, this);
    text->setObjectName(QStringLiteral("question"));
    layout->addWidget(text);
    auto* form = new QFormLayout;
    m_edtAmount = new QLineEdit(QStringLiteral("0.00"), this);
    m_edtAmount->setObjectName(QStringLiteral("amount"));
    m_dtDate = new QDateEdit(DateIntToDate(nPresetDate), this);
    m_dtDate->setObjectName(QStringLiteral("date"));
    m_dtDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dtDate->setCalendarPopup(true);
    form->addRow(QStringLiteral("开户金额："), m_edtAmount);
    form->addRow(QStringLiteral("开户日期："), m_dtDate);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &OpeningDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // With "0.00" selected and focused, the first key typed replaces the preset instead of adding
    // to it.
    m_edtAmount->selectAll();
    m_edtAmount->setFocus();
}

std::int32_t OpeningDialog::Amount() const
{
    // Parsed anew from the text at each call: "12.50" gives 1250. The range is not tested here;
    // OnOK does that before accept().
    return ParseAmountText(m_edtAmount->text());
}

void OpeningDialog::OnOK()
{
    // An opening amount the ledger cannot hold is refused, never stored cut; the typed text stays.
    if (!ParseAmountInRange(m_edtAmount->text())) {
        PVMessageBox(this, AmountOutOfRangeMessage(), MsgIcon::None, MsgButtons::Ok);
        m_edtAmount->setFocus();
        return;
    }
    accept();
}

std::int32_t OpeningDialog::DateInt() const
{
    return DateToDateInt(m_dtDate->date());
}

bool OpeningDialog::Ask(const QString& question, std::int32_t nAccountID, std::int32_t nCurrID,
                        std::int32_t nPresetDate, std::int32_t& nAmount, std::int32_t& nDate, QWidget* parent)
{
    // A responder, or no screen: the question is put as a program without windows puts it.
    if (HasUserResponder() || !CanShowWindows())
        return ResponderOpeningAsker().AskOpeningQuestion(question, nAccountID, nCurrID, nPresetDate, nAmount, nDate);
    OpeningDialog dlg(question, nPresetDate, parent);
    // After Cancel the caller's nAmount and nDate are left as they were; both are written only
    // once the dialog is accepted.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    nAmount = dlg.Amount();
    nDate = dlg.DateInt();
    return true;
}
