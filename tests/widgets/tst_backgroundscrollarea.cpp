/*
 * Qt Test cases for FixBackgroundcolorScrollArea and CBackgroundScrollArea's layout helpers. The
 * fix takes the area's own style sheet, wraps it in a selector for the area's object name and puts
 * it on the scroll widget and the viewport, which take that name. An empty sheet becomes a
 * transparent background. The screen-grab test shows that the black reaches the contents but no
 * longer reaches a child that paints its own background. The layout tests check that GetHBoxLayout
 * and GetVBoxLayout either empty and reuse an existing layout or create a box layout in the
 * requested direction.
 */
#include "widgets/backgroundscrollarea.h"

#include "tests/support/widgettestsupport.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace
{
// The leading comment is part of the sheet, so the exact-text comparison later shows that the fix
// copies the sheet text unchanged.
const QString blackSheet = QStringLiteral(
    "/* A sheet here reaches every widget inside; the window moves it onto the area's own"
    " widget and viewport. */\nbackground-color: black;");

// The bypass page's area: a resizable area with a widget holding one editor-like child that
// paints its own background.
struct BypassArea
{
    CBackgroundScrollArea area;
    // Owned by the area after setWidget; pChild is owned by pContents.
    QWidget* pContents;
    QLabel* pChild;

    BypassArea()
    {
        area.setObjectName(QStringLiteral("scrollAreaBypasses"));
        area.setStyleSheet(blackSheet);
        area.setWidgetResizable(true);
        area.resize(240, 160);
        pContents = new QWidget;
        pContents->setObjectName(QStringLiteral("scrollAreaWidgetBypasses"));
        pChild = new QLabel(QStringLiteral("editor"), pContents);
        // The label fills its own palette Window colour, so it only turns black if the sheet
        // reaches it.
        pChild->setAutoFillBackground(true);
        pChild->setGeometry(20, 20, 100, 40);
        area.setWidget(pContents);
    }

    // Colours of the contents (beside the child) and of the child, as drawn on screen.
    QColor ContentsColour() const { return GrabImage(area.viewport()).pixelColor(200, 120); }
    // Point (2, 2) in the label's own coordinates lies inside the child; ContentsColour's (200,
    // 120) lies beside it, since the child spans 20..120 by 20..60.
    QColor ChildColour() const { return GrabImage(pChild).pixelColor(2, 2); }
};
} // namespace

class TestBackgroundScrollArea : public QObject
{
    Q_OBJECT

private slots:
    void emptySheetBecomesTransparent();
    void blackReachesViewportNotChild();
    void emptiedOrNewLayout_data();
    void emptiedOrNewLayout();
    void clearLayoutWithoutLayout();
};

void TestBackgroundScrollArea::emptySheetBecomesTransparent()
{
    CBackgroundScrollArea area;
    area.setObjectName(QStringLiteral("someArea"));
    area.setWidget(new QWidget);
    // The area has no sheet here, so the fix writes a transparent background.
    FixBackgroundcolorScrollArea(&area);

    const QString sheet = QStringLiteral("QWidget#someArea{background-color: transparent;}");
    // Both take the area's name so that the wrapped selector matches them and not their
    // differently named children.
    QCOMPARE(area.widget()->objectName(), QStringLiteral("someArea"));
    QCOMPARE(area.viewport()->objectName(), QStringLiteral("someArea"));
    QCOMPARE(area.widget()->styleSheet(), sheet);
    QCOMPARE(area.viewport()->styleSheet(), sheet);
    // The area's sheet is emptied so that it no longer cascades into everything inside.
    QCOMPARE(area.styleSheet(), QString());
}

void TestBackgroundScrollArea::blackReachesViewportNotChild()
{
    // Without the fix the black reaches the widgets inside as well.
    {
        // Scoped so that the unfixed area is destroyed before the fixed one is shown.
        BypassArea unfixed;
        unfixed.area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&unfixed.area));
        QCOMPARE(unfixed.ChildColour(), QColor(Qt::black));
        QVERIFY(SaveArtifact(&unfixed.area, QStringLiteral("backgroundscrollarea-unfixed.png")));
    }

    BypassArea bypasses;
    FixBackgroundcolorScrollArea(&bypasses.area);
    bypasses.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bypasses.area));

    QCOMPARE(bypasses.area.styleSheet(), QString());
    QCOMPARE(bypasses.pContents->styleSheet(),
             QStringLiteral("QWidget#scrollAreaBypasses{") + blackSheet + QStringLiteral("}"));
    QCOMPARE(bypasses.ContentsColour(), QColor(Qt::black));
    QCOMPARE(bypasses.ChildColour(), bypasses.pChild->palette().color(QPalette::Window));
    QVERIFY(bypasses.ChildColour() != QColor(Qt::black));

    // The viewport itself is black where the contents do not reach.
    bypasses.area.setWidgetResizable(false);
    bypasses.pContents->resize(150, 80);
    QCOMPARE(GrabImage(bypasses.area.viewport()).pixelColor(200, 120), QColor(Qt::black));
    QCOMPARE(bypasses.ChildColour(), bypasses.pChild->palette().color(QPalette::Window));
    QVERIFY(SaveArtifact(&bypasses.area, QStringLiteral("backgroundscrollarea-fixed.png")));
}

void TestBackgroundScrollArea::emptiedOrNewLayout_data()
{
    QTest::addColumn<int>("existing"); // 0 none, 1 vertical, 2 horizontal
    QTest::addColumn<bool>("askHorizontal");
    QTest::newRow("none, horizontal") << 0 << true;
    QTest::newRow("none, vertical") << 0 << false;
    QTest::newRow("vertical, horizontal") << 1 << true;
    QTest::newRow("horizontal, vertical") << 2 << false;
    QTest::newRow("vertical, vertical") << 1 << false;
}

void TestBackgroundScrollArea::emptiedOrNewLayout()
{
    QFETCH(int, existing);
    QFETCH(bool, askHorizontal);

    CBackgroundScrollArea area;
    QWidget* pContents = new QWidget;
    area.setWidget(pContents);
    QLayout* pExisting = nullptr;
    QPointer<QLabel> first, second;
    if (existing != 0)
    {
        // Built with pContents as its parent, which installs it as the contents' layout.
        pExisting = existing == 1 ? static_cast<QLayout*>(new QVBoxLayout(pContents))
                                  : static_cast<QLayout*>(new QHBoxLayout(pContents));
        // Created without a parent; addWidget reparents them into pContents, and the QPointers
        // show whether they are later deleted.
        first = new QLabel(QStringLiteral("1"));
        second = new QLabel(QStringLiteral("2"));
        pExisting->addWidget(first);
        // The spacer is a non-widget item, which must also go for the count to reach 0.
        pExisting->addItem(new QSpacerItem(10, 10));
        pExisting->addWidget(second);
    }

    QLayout* pLayout = askHorizontal ? area.GetHBoxLayout() : area.GetVBoxLayout();
    QVERIFY(pLayout);
    QCOMPARE(pContents->layout(), pLayout);
    QCOMPARE(pLayout->count(), 0);
    if (pExisting)
    {
        // Reused whatever its kind; the widgets it held are gone.
        QCOMPARE(pLayout, pExisting);
        // The QPointers being null proves that the labels were deleted, not just taken out of the
        // layout.
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
    }
    else
    {
        const QBoxLayout* pBox = qobject_cast<QBoxLayout*>(pLayout);
        QVERIFY(pBox);
        // A newly made layout follows the direction that was asked for.
        QCOMPARE(pBox->direction(),
                 askHorizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
}

void TestBackgroundScrollArea::clearLayoutWithoutLayout()
{
    CBackgroundScrollArea area;
    area.setWidget(new QWidget);
    // Clearing contents that have no layout must not create one.
    area.ClearLayout();
    QVERIFY(!area.widget()->layout());
}

LIMITER_WIDGET_TEST_MAIN(TestBackgroundScrollArea)
#include "tst_backgroundscrollarea.moc"
