#include "widgets/rotatelabel.h"

#include "tests/support/widgettestsupport.h"

#include <QLabel>
#include <QtTest>

namespace
{
const QColor background(Qt::white);
const QColor ink(Qt::black);

// The caption's label has no parent, so the colours come from the application.
void SetColours()
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, ink);
    QApplication::setPalette(palette);
}

// The bounding box of everything that is not background.
QRect InkBox(const QImage& Image)
{
    QRect box;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixel(x, y) != background.rgb())
                box |= QRect(x, y, 1, 1);
    return box;
}

// How the caption looks unrotated: a plain label at its size hint.
QImage PlainCaption(const QString& Text)
{
    QLabel label(Text);
    label.resize(label.sizeHint());
    return GrabImage(&label);
}

// Whether Needle, placed near Around, matches Haystack wherever the two overlap.
bool FoundNear(const QImage& Haystack, const QImage& Needle, QPoint Around, int Slack)
{
    for (int dy = -Slack; dy <= Slack; ++dy)
        for (int dx = -Slack; dx <= Slack; ++dx)
        {
            const QRect placed(Around + QPoint(dx, dy), Needle.size());
            const QRect overlap = placed & Haystack.rect();
            if (overlap.isEmpty())
                continue;
            if (Haystack.copy(overlap) == Needle.copy(overlap.translated(-placed.topLeft())))
                return true;
        }
    return false;
}
} // namespace

class TestRotateLabel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingWithoutPixmap();
    void readsUpwardCentred_data();
    void readsUpwardCentred();
    void sizeTakesEffectAtNextRendering();
    void zeroSizeDrawsNothing();
    void textProperty();
    void pictures();
};

void TestRotateLabel::initTestCase()
{
    SetColours();
}

void TestRotateLabel::nothingWithoutPixmap()
{
    CRotateLabel label;
    label.resize(12, 80);
    QVERIFY(InkBox(GrabImage(&label)).isNull());
}

void TestRotateLabel::readsUpwardCentred_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("rotation");
    // The front panel's caption: upward (270), and the other quarter turns.
    QTest::newRow("270") << 270 << 270;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("90") << 90 << 90;
}

void TestRotateLabel::readsUpwardCentred()
{
    QFETCH(int, angle);
    QFETCH(int, rotation);
    CRotateLabel label;
    label.setFixedSize(angle % 180 ? QSize(12, 80) : QSize(80, 30));
    label.SetText(QStringLiteral("Timeslot"));
    label.SetAngle(angle);

    const QImage expected =
        PlainCaption(QStringLiteral("Timeslot")).transformed(QTransform().rotate(rotation));
    const QImage shown = GrabImage(&label);
    const QPoint centred((label.width() - expected.width()) / 2,
                         (label.height() - expected.height()) / 2);
    QVERIFY2(FoundNear(shown, expected, centred, 1), "caption not drawn turned and centred");

    // The letters themselves stay inside the widget's width.
    const QRect inkBox = InkBox(shown);
    QVERIFY(!inkBox.isNull());
    QVERIFY(QRect(QPoint(0, 0), label.size()).contains(inkBox));
}

void TestRotateLabel::sizeTakesEffectAtNextRendering()
{
    CRotateLabel label;
    label.SetAngle(0);
    label.SetText(QStringLiteral("Timeslot"));
    label.slot_SetSize(QSize(120, 60));
    QCOMPARE(label.size(), QSize(120, 60));

    // Still the old rendering at the size hint, centred: the text starts well inside.
    const int hintWidth = PlainCaption(QStringLiteral("Timeslot")).width();
    QVERIFY(qAbs(InkBox(GrabImage(&label)).center().x() - 60) <= 2);
    QVERIFY(InkBox(GrabImage(&label)).left() > (120 - hintWidth) / 2 - 2);

    // Rendered again at 120 x 60: the label's left-aligned text starts at the left edge.
    label.SetAngle(0);
    QVERIFY(InkBox(GrabImage(&label)).left() < 6);
}

namespace
{
int warnings = 0;
void CountWarnings(QtMsgType Type, const QMessageLogContext&, const QString&)
{
    if (Type == QtWarningMsg)
        ++warnings;
}
} // namespace

void TestRotateLabel::zeroSizeDrawsNothing()
{
    CRotateLabel label;
    label.resize(12, 80);
    label.slot_SetSize(QSize(0, 0));
    label.resize(12, 80);
    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(CountWarnings);
    label.SetText(QStringLiteral("Timeslot"));
    const QImage shown = GrabImage(&label);
    qInstallMessageHandler(previous);
    QCOMPARE(warnings, 0); // no painter on a null pixmap
    QVERIFY(InkBox(shown).isNull());
}

void TestRotateLabel::textProperty()
{
    CRotateLabel label;
    // Forms set the caption through the property.
    QVERIFY(label.setProperty("text", QStringLiteral("Timeslot")));
    QCOMPARE(label.Text(), QStringLiteral("Timeslot"));
    QCOMPARE(label.property("text").toString(), QStringLiteral("Timeslot"));
}

void TestRotateLabel::pictures()
{
    CRotateLabel label;
    label.setFixedSize(12, 80);
    label.SetText(QStringLiteral("Timeslot"));
    QVERIFY(SaveArtifact(&label, QStringLiteral("rotatelabel-timeslot.png")));
}

LIMITER_WIDGET_TEST_MAIN(TestRotateLabel)
#include "tst_rotatelabel.moc"
