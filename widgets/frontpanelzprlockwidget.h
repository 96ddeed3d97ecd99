#pragma once

#include <QWidget>

class Ui_CFrontPanelZprLockWidget;

// A front-panel layout for the lock model. The window shows the lock model on the limiter
// panel's level mode instead; this one only builds its form.
class CFrontPanelZprLockWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CFrontPanelZprLockWidget(QWidget* parent = nullptr);
    ~CFrontPanelZprLockWidget() override;

private:
    Ui_CFrontPanelZprLockWidget* ui;
};
