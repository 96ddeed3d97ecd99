#include "widgets/rotatelabel.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

CRotateLabel::CRotateLabel(const QString& text, QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f),
      textLabel(std::make_unique<QLabel>())
{
    textLabel->setWordWrap(false);
    SetText(text);
    angle = 270;
}

CRotateLabel::CRotateLabel(QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f),
      textLabel(std::make_unique<QLabel>())
{
    textLabel->setWordWrap(false);
    angle = 270;
}

CRotateLabel::CRotateLabel(QWidget* parent)
    : CRotateLabel(parent, Qt::WindowFlags())
{}

CRotateLabel::~CRotateLabel() = default;

QString CRotateLabel::Text() const
{
    return textLabel->text();
}

void CRotateLabel::SetText(const QString& Text)
{
    textLabel->setText(Text);
    RenderLabel();
}

void CRotateLabel::SetAngle(int Degrees)
{
    angle = Degrees;
    RenderLabel();
}

void CRotateLabel::SetStyleSheet(const QString& StyleSheet)
{
    textLabel->setStyleSheet(StyleSheet);
}

void CRotateLabel::slot_SetSize(QSize Size)
{
    labelSizeGiven = true;
    textLabel->resize(Size);
    resize(Size);
}

void CRotateLabel::RenderLabel()
{
    // A label that was never shown has no useful size of its own.
    if (!labelSizeGiven)
        textLabel->resize(textLabel->sizeHint());

    pixmap = std::make_unique<QPixmap>(textLabel->size());
    // A label sized to nothing gives a null pixmap, which cannot be painted on.
    if (!pixmap->isNull())
        textLabel->render(pixmap.get(), QPoint(0, 0), QRegion(),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
    repaint();
}

void CRotateLabel::paintEvent(QPaintEvent*)
{
    if (!pixmap)
        return;

    QPainter painter(this);
    painter.save();
    painter.translate(width() / 2, height() / 2);
    painter.rotate(angle);
    // Centred on the widget's centre, so the caption stays inside a narrow column.
    painter.drawPixmap(-pixmap->width() / 2, -pixmap->height() / 2, *pixmap);
    painter.restore();
}
