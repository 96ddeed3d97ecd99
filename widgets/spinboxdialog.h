#pragma once

#include <QDialog>
#include <QString>

class Ui_CSpinboxDialog;

// Modal dialog asking for one integer; the caller supplies every text, the range and the
// start value, runs it with exec() and reads GetValue() when it was accepted.
class CSpinboxDialog : public QDialog
{
    Q_OBJECT

public:
    CSpinboxDialog(QWidget* parent, const QString& Title, const QString& Introduction,
                   const QString& Label, const QString& Suffix, int Min, int Max, int Value);
    ~CSpinboxDialog() override;

    CSpinboxDialog(const CSpinboxDialog&) = delete;
    CSpinboxDialog& operator=(const CSpinboxDialog&) = delete;

    int GetValue() const;

private:
    Ui_CSpinboxDialog* ui;
};
