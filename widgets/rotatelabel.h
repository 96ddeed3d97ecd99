#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QPixmap;

// A caption drawn rotated about the widget's centre (270 degrees: reading upward).
// The caption is rendered once per change into a pixmap; painting only draws that pixmap.
class CRotateLabel : public QWidget
{
    Q_OBJECT
    // Lets a form set the caption ("text" as a dynamic property in Designer).
    Q_PROPERTY(QString text READ Text WRITE SetText)

public:
    CRotateLabel(const QString& text, QWidget* parent, Qt::WindowFlags f);
    CRotateLabel(QWidget* parent, Qt::WindowFlags f);
    explicit CRotateLabel(QWidget* parent = nullptr);
    ~CRotateLabel() override;

    QString Text() const;
    void SetText(const QString& Text);
    void SetAngle(int Degrees);
    // Takes effect at the next rendering (SetText or SetAngle).
    void SetStyleSheet(const QString& StyleSheet);

public slots:
    // Takes effect at the next rendering (SetText or SetAngle).
    void slot_SetSize(QSize Size);

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void RenderLabel();

    std::unique_ptr<QLabel> textLabel;
    std::unique_ptr<QPixmap> pixmap;
    int angle = 270;
    // Until slot_SetSize gives a size, the caption is rendered at its size hint.
    bool labelSizeGiven = false;
};
