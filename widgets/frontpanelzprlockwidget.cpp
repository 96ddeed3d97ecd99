/*
 * Builds the lock model's front-panel form and deletes the generated form object on destruction.
 */
#include "widgets/frontpanelzprlockwidget.h"

#include "ui_frontpanelzprlockwidget.h"

CFrontPanelZprLockWidget::CFrontPanelZprLockWidget(QWidget* parent)
    : QWidget(parent),
      ui(new Ui_CFrontPanelZprLockWidget)
{
    ui->setupUi(this);
}

CFrontPanelZprLockWidget::~CFrontPanelZprLockWidget()
{
    delete ui;
}
