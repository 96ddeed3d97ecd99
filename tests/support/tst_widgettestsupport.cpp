// The widget-test helpers themselves: pictures wait for the layouts.

#include "tests/support/widgettestsupport.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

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
} // namespace

class TestWidgetTestSupport : public QObject
{
    Q_OBJECT

private slots:
    void settleLayoutsRunsNestedRequests();
    void picturesShowTheSettledLayout();
};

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

LIMITER_WIDGET_TEST_MAIN(TestWidgetTestSupport)
#include "tst_widgettestsupport.moc"
