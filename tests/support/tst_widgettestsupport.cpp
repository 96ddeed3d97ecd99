// The widget-test helpers themselves: pictures wait for the layouts, the check for cut texts
// names every cut caption, also the lines of a label that lack height; the window fixture
// waits out a busy machine and says why a connect failed.

#include "platform/testswitches.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>

namespace
{
// A caption three layouts deep, each box at its preferred width beside a stretch: a longer
// text reaches the window only after every layout on the way has run in turn.
struct SNestedCaption
{
    QWidget Window;
    QLabel* pCaption = nullptr;

    SNestedCaption()
    {
        QWidget* pParent = &Window;
        for (int depth = 0; depth < 3; ++depth)
        {
            auto* pLayout = new QHBoxLayout(pParent);
            auto* pBox = new QFrame;
            pLayout->addWidget(pBox);
            pLayout->addStretch();
            pParent = pBox;
        }
        auto* pLayout = new QHBoxLayout(pParent);
        pCaption = new QLabel(QStringLiteral("Short"));
        pLayout->addWidget(pCaption);
        Window.resize(500, 60);
    }

    // Shown with its layouts settled, then given the longer text.
    bool ShowAndLengthen()
    {
        Window.show();
        if (!QTest::qWaitForWindowExposed(&Window))
            return false;
        SettleLayouts();
        pCaption->setText(QStringLiteral("A much longer caption"));
        return true;
    }
};

// A box of fixed size, named frameBox, added to Layout.
QFrame* AddBox(QBoxLayout* pLayout, const QSize& Size)
{
    auto* pBox = new QFrame;
    pBox->setObjectName(QStringLiteral("frameBox"));
    pBox->setFixedSize(Size);
    pLayout->addWidget(pBox);
    return pBox;
}
} // namespace

class TestWidgetTestSupport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settleLayoutsRunsNestedRequests();
    void picturesShowTheSettledLayout();
    void cutTextsNamesEveryCutCaption();
    void cutTextsAtALargerFont();
    void cutTextsSeesWhatParentsCut();
    void cutTextsSeesLinesWithoutRoom();
    void windowFixtureWaitsOutABusyMachine_data();
    void windowFixtureWaitsOutABusyMachine();
};

void TestWidgetTestSupport::initTestCase()
{
    Q_INIT_RESOURCE(res);
    platform::SetRealDevicesEnabled(false);
}

void TestWidgetTestSupport::settleLayoutsRunsNestedRequests()
{
    SNestedCaption scene;
    QVERIFY(scene.ShowAndLengthen());
    const int wanted = scene.pCaption->sizeHint().width();
    // One pass over the posted requests is not enough: each layout posts its parent's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(scene.pCaption->width() < wanted);
    SettleLayouts();
    QCOMPARE(scene.pCaption->width(), wanted);
}

void TestWidgetTestSupport::picturesShowTheSettledLayout()
{
    SNestedCaption scene;
    QVERIFY(scene.ShowAndLengthen());
    const QImage before = GrabImage(&scene.Window);
    QVERIFY(SaveArtifact(&scene.Window, QStringLiteral("support-settled.png")));
    const QImage saved = QImage(ArtifactPath(QStringLiteral("support-settled.png")))
                             .convertToFormat(QImage::Format_RGB32);
    QVERIFY(saved != before);
    QCOMPARE(saved, GrabImage(&scene.Window));
}

void TestWidgetTestSupport::cutTextsNamesEveryCutCaption()
{
    QWidget window;
    auto* pLayout = new QVBoxLayout(&window);
    const auto add = [&](QWidget* pWidget, const char* Name, int Width) {
        pWidget->setObjectName(QLatin1String(Name));
        if (Width > 0)
            pWidget->setFixedWidth(Width);
        pLayout->addWidget(pWidget);
        return pWidget;
    };
    add(new QLabel(QStringLiteral("Overload")), "labelOverload", 12);
    add(new QPushButton(QStringLiteral("Store limiter settings")), "pushButtonStore", 30);
    add(new QCheckBox(QStringLiteral("Mic on/off")), "checkBoxMic", 20);
    add(new QRadioButton(QStringLiteral("Enable front panel")), "radioButtonEnable", 20);
    auto* pTool = new QToolButton;
    pTool->setText(QStringLiteral("Peak limiter settings"));
    add(pTool, "toolButtonTab", 15);
    // Not reported: a caption with room, a hidden one, a named exception, other widgets.
    add(new QLabel(QStringLiteral("Bypass")), "labelBypass", 0);
    add(new QLabel(QStringLiteral("Reduction")), "labelHidden", 10)->hide();
    add(new QLabel(QStringLiteral("Detect")), "labelKnown", 10);
    add(new QFrame, "frameNarrow", 1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // In the tree's order, each with its class, text and both widths.
    QStringList expected;
    for (const char* name :
         {"labelOverload", "pushButtonStore", "checkBoxMic", "radioButtonEnable", "toolButtonTab"})
    {
        QWidget* pWidget = window.findChild<QWidget*>(QLatin1String(name));
        QVERIFY(pWidget->width() < pWidget->minimumSizeHint().width());
        expected << QStringLiteral("%1 (%2 \"%3\"): %4 px wide, needs %5")
                        .arg(QLatin1String(name), QLatin1String(pWidget->metaObject()->className()),
                             pWidget->property("text").toString())
                        .arg(pWidget->width())
                        .arg(pWidget->minimumSizeHint().width());
    }
    QCOMPARE(CutTexts(&window, {QStringLiteral("labelKnown")}), expected.join(QLatin1Char('\n')));
    QVERIFY(CutTexts(&window).contains(QStringLiteral("labelKnown (QLabel \"Detect\")")));

    // Given room, nothing is cut; a window not shown is reported as such.
    for (QWidget* pWidget : window.findChildren<QWidget*>())
        if (pWidget->objectName() != QLatin1String("frameNarrow"))
            pWidget->setFixedWidth(300);
    QCOMPARE(CutTexts(&window), QString());
    QWidget hidden;
    hidden.setObjectName(QStringLiteral("hidden"));
    QCOMPARE(CutTexts(&hidden), QStringLiteral("hidden is not shown"));
}

void TestWidgetTestSupport::cutTextsAtALargerFont()
{
    // A caption beside a lamp in a box of fixed width, as on the front panel: room enough in
    // the program's font, cut in a larger one.
    QWidget window;
    auto* pLayout = new QHBoxLayout(&window);
    auto* pBox = new QFrame;
    pLayout->addWidget(pBox);
    pLayout->addStretch();
    auto* pBoxLayout = new QHBoxLayout(pBox);
    auto* pLamp = new QLabel;
    pLamp->setFixedSize(20, 20);
    pBoxLayout->addWidget(pLamp);
    auto* pCaption = new QLabel(QStringLiteral("Reduction"));
    pCaption->setObjectName(QStringLiteral("labelReduction"));
    pBoxLayout->addWidget(pCaption);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SettleLayouts();
    pBox->setFixedWidth(pBox->width() + 4);
    QCOMPARE(CutTexts(&window), QString());

    QFont larger = window.font();
    larger.setPointSize(14);
    window.setFont(larger);
    const QString cut = CutTexts(&window);
    QVERIFY2(cut.startsWith(QStringLiteral("labelReduction (QLabel \"Reduction\"): ")),
             qPrintable(cut));
    QCOMPARE(cut.count(QLatin1Char('\n')), 0);
}

void TestWidgetTestSupport::cutTextsSeesWhatParentsCut()
{
    // Captions wider than their text, standing out of a narrow box, as in a layout squeezed
    // below its minimum: whole themselves, cut where the box ends.
    QWidget window;
    auto* pLayout = new QHBoxLayout(&window);
    QFrame* pBox = AddBox(pLayout, QSize(40, 60));
    pLayout->addStretch();
    const auto add = [](QWidget* pParent, const char* Name, Qt::Alignment Alignment,
                        const QRect& Geometry) {
        auto* pLabel = new QLabel(QStringLiteral("dB"), pParent);
        pLabel->setObjectName(QLatin1String(Name));
        pLabel->setAlignment(Alignment);
        pLabel->setGeometry(Geometry);
        return pLabel;
    };
    // The text at the start, within the box: not cut.
    add(pBox, "labelStart", Qt::AlignLeft, QRect(0, 0, 60, 20));
    // The text at the end, beyond the box around the label's own frame.
    auto* pInner = new QFrame(pBox);
    pInner->setGeometry(0, 20, 60, 20);
    QLabel* pEnd = add(pInner, "labelEnd", Qt::AlignRight, QRect(0, 0, 60, 20));
    // Wholly outside.
    QLabel* pOutside = add(pBox, "labelOutside", Qt::AlignLeft, QRect(45, 40, 60, 20));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const int needed = pEnd->minimumSizeHint().width();
    QVERIFY(needed < 40);
    QCOMPARE(CutTexts(&window),
             QStringLiteral("labelEnd (QLabel \"dB\"): 40 px wide inside frameBox, needs %1\n"
                            "labelOutside (QLabel \"dB\"): 0 px wide inside frameBox, needs %1")
                 .arg(needed));

    // Moved into the box, nothing is cut.
    pEnd->setFixedWidth(40);
    pOutside->move(0, 40);
    pOutside->setFixedWidth(40);
    QCOMPARE(CutTexts(&window), QString());
}

void TestWidgetTestSupport::cutTextsSeesLinesWithoutRoom()
{
    // A word-wrapped warning in a box that gives it the width of its longest line and the
    // height of one: wide enough, but its second line has no room.
    QWidget window;
    auto* pLayout = new QVBoxLayout(&window);
    QFrame* pBox = AddBox(pLayout, QSize(200, 100));
    auto* pScroll = new QScrollArea;
    pScroll->setFixedSize(200, 60);
    pLayout->addWidget(pScroll);
    pLayout->addStretch();
    auto* pWarning =
        new QLabel(QStringLiteral("Changes are not saved until you store them."), pBox);
    pWarning->setObjectName(QStringLiteral("labelWarning"));
    pWarning->setWordWrap(true);
    const int oneLine = pWarning->fontMetrics().height();
    pWarning->setGeometry(
        0, 0, pWarning->fontMetrics().horizontalAdvance("Changes are not saved") + 4, oneLine);
    const int twoLines = pWarning->heightForWidth(pWarning->width());
    QVERIFY(twoLines > oneLine);
    // One line, half of it below the box's bottom edge.
    auto* pLow = new QLabel(QStringLiteral("dB"), pBox);
    pLow->setObjectName(QStringLiteral("labelLow"));
    pLow->setGeometry(0, 100 - oneLine / 2, 40, oneLine);
    // Scrolled out of view is not cut: the user scrolls to it.
    auto* pContents = new QWidget;
    pContents->setFixedSize(180, 300);
    auto* pFar = new QLabel(QStringLiteral("dB"), pContents);
    pFar->setObjectName(QStringLiteral("labelFar"));
    pFar->setGeometry(0, 250, 40, oneLine);
    pScroll->setWidget(pContents);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(
        CutTexts(&window),
        QStringLiteral("labelWarning (QLabel \"Changes are not saved until you store th\"): %1 "
                       "px high, needs %2\n"
                       "labelLow (QLabel \"dB\"): %3 px high inside frameBox, needs %4")
            .arg(oneLine)
            .arg(twoLines)
            .arg(oneLine / 2)
            .arg(pLow->minimumSizeHint().height()));

    // Given the height of both lines, and moved into the box, nothing is cut.
    pWarning->resize(pWarning->width(), twoLines);
    pLow->move(0, 100 - oneLine);
    QCOMPARE(CutTexts(&window), QString());
}

// A write or a reply held past the program's limits, as a busy machine holds them, does not
// fail a window test's connect; a test of reply time-outs keeps the program's reply limit, and
// the failed connect says why.
void TestWidgetTestSupport::windowFixtureWaitsOutABusyMachine_data()
{
    QTest::addColumn<int>("latency"); // ms each way, every report
    QTest::addColumn<int>("late"); // ms the first reply comes late
    QTest::addColumn<bool>("programLimit");
    QTest::addColumn<QString>("why"); // empty: connects
    QTest::newRow("write held") << 300 << 0 << false << QString();
    QTest::newRow("reply late") << 0 << 1300 << false << QString();
    QTest::newRow("reply late, program limit")
        << 0 << 1300 << true
        << "status \"Failed to retrieve system information.\" (failure), handler not connected, "
           "the limiter received 1 request, the last 0x00";
}

void TestWidgetTestSupport::windowFixtureWaitsOutABusyMachine()
{
    QFETCH(int, latency);
    QFETCH(int, late);
    QFETCH(bool, programLimit);
    QFETCH(QString, why);
    CWindowFixture F;
    // Few reads: no calendar, one descriptor.
    F.PlugLimiter(CSimulatedLimiter::Zpr2);
    auto Descriptors = CSimulatedLimiter::DefaultDescriptors(CSimulatedLimiter::Zpr2);
    Descriptors.resize(1);
    F.Limiter().SetDescriptors(Descriptors);
    F.Limiter().SetReportLatency(std::chrono::milliseconds(latency));
    if (late > 0)
        F.Limiter().InjectFault(CSimulatedLimiter::Fault::LateReply, late, 1, 0x00);
    F.StartWindow(programLimit ? CWindowFixture::ReplyLimit::Program
                               : CWindowFixture::ReplyLimit::Long);
    QVERIFY2(F.Connect() == why.isEmpty(), F.Why());
    if (!why.isEmpty())
        QCOMPARE(QString(F.Why()), why);
}

LIMITER_WIDGET_TEST_MAIN(TestWidgetTestSupport)
#include "tst_widgettestsupport.moc"
