/*
 * Sets up the generated form, then fills in the caller's title, texts, suffix, range and start
 * value. GetValue reads the spin box directly, so it returns whatever the box holds when called,
 * whether or not the dialog was accepted.
 */
#include "widgets/spinboxdialog.h"

#include "ui_spinboxdialog.h"

CSpinboxDialog::CSpinboxDialog(QWidget* parent, const QString& Title, const QString& Introduction,
                               const QString& Label, const QString& Suffix, int Min, int Max,
                               int Value)
    : QDialog(parent, Qt::WindowFlags()),
      ui(new Ui_CSpinboxDialog)
{
    ui->setupUi(this);
    setWindowTitle(Title);
    ui->labelIntroduction->setText(Introduction);
    ui->labelSpinboxLabel->setText(Label);
    ui->spinBox->setSuffix(Suffix);
    ui->spinBox->setRange(Min, Max);
    // Set last, so a start value outside the range lands on the nearest bound.
    ui->spinBox->setValue(Value);
}

CSpinboxDialog::~CSpinboxDialog()
{
    delete ui;
}

int CSpinboxDialog::GetValue() const
{
    return ui->spinBox->value();
}
