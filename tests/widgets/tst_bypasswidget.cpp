/*
 * Qt Test cases for CBypassWidget, the editor for one bypass entry: a start and an end point of
 * minute, hour, day, month and a two-digit year. The tests show that start day 0 or 255 means
 * disabled and year 100 means yearly. Each test gets a fresh, shown widget from init and loads
 * records through SetBypass or SetBypassDateOnly. It then checks the editors found by object name
 * (Parts), the feedback text, and what GetBypass, GetBypassDateOnly or Validate return. Other
 * tests cover impossible or missing values, a time zone that skips midnight, the active frame, the
 * check boxes' own style and captions that must not be cut off, partly by reading pixels from
 * screen grabs.
 */
#include "widgets/bypasswidget.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimeEdit>
#include <QtTest>

#include "tests/support/widgettestsupport.h"
#include "tests/support/wirerecordsupport.h"

#include <ctime>

namespace
{
// Hour first, as the editor shows it.
bypass_point_t Point(int Hour, int Minute, int Day, int Month, int Year)
{
    // BypassPoint takes the minute first, so Point(10, 30, ...) means 10:30, with minute 30 and
    // hour 10.
    return BypassPoint(Minute, Hour, Day, Month, Year);
}

bypass_date_t DateRecord(int Day, int Month, int Year)
{
    bypass_date_t d;
    d.day = static_cast<uint8_t>(Day);
    d.month = static_cast<uint8_t>(Month);
    d.year = static_cast<uint8_t>(Year);
    return d;
}

QList<int> Fields(const bypass_point_t& P)
{
    // Lists fields in the record's order (minute, hour, day, month, year), so 10:30 on 24-12-26
    // reads {30, 10, 24, 12, 26}.
    return {P.minute, P.hour, P.day, P.month, P.year};
}

QList<int> Fields(const bypass_date_t& D)
{
    return {D.day, D.month, D.year};
}

int ThisYear()
{
    return QDate::currentDate().year();
}

int Century()
{
    // Rounds down to the century, for example 2026 - 26 = 2000; two-digit years such as 26 are
    // expected to show in this century.
    return ThisYear() - ThisYear() % 100;
}

// The editor's parts, found by their object names.
struct Parts
{
    // findChild gives null for a missing name, which is why construction checks AllFound before
    // the other tests use these pointers.
    explicit Parts(CBypassWidget& W)
        : enable(W.findChild<QCheckBox*>("checkBoxEnable")),
          yearly(W.findChild<QCheckBox*>("checkBoxAnnualRepeat")),
          startDate(W.findChild<QDateEdit*>("dateEditDateStart")),
          startTime(W.findChild<QTimeEdit*>("timeEditTimeStart")),
          endDate(W.findChild<QDateEdit*>("dateEditDateEnd")),
          endTime(W.findChild<QTimeEdit*>("timeEditTimeEnd")),
          number(W.findChild<QLabel*>("labelBypassNo")),
          feedback(W.findChild<QLabel*>("labelFeedback")),
          frame(W.findChild<QFrame*>("frameBypassPanel"))
    {}
    bool AllFound() const
    {
        return enable && yearly && startDate && startTime && endDate && endTime && number
               && feedback && frame;
    }
    // The enable box is left out because it toggles the others and stays usable itself.
    bool EditorsEnabled(bool Enabled) const
    {
        return yearly->isEnabled() == Enabled && startDate->isEnabled() == Enabled
               && startTime->isEnabled() == Enabled && endDate->isEnabled() == Enabled
               && endTime->isEnabled() == Enabled;
    }
    QCheckBox* enable;
    QCheckBox* yearly;
    QDateEdit* startDate;
    QTimeEdit* startTime;
    QDateEdit* endDate;
    QTimeEdit* endTime;
    QLabel* number;
    QLabel* feedback;
    QFrame* frame;
};

// Compared literally against the feedback label's text.
const QString DateMessage = "Start date is past the end date.";
const QString TimeMessage = "Start time is past the end time.";
} // namespace

class TestBypassWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction();
    void loadDisabled_data();
    void loadDisabled();
    void loadTimed();
    void loadYearly();
    void loadMixedYears();
    void dateValidation();
    void timeValidation();
    void dateOnly();
    void dateOnlyDisabled();
    void yearlyToggledByUser();
    void impossibleValuesKeepEditors();
    void missingEndStaysInvalidUntilSet();
    void impossibleEntryKeptAsReadUntilEdited();
    void dayWhoseMidnightTheZoneSkips();
    void activeFrame();
    void checkBoxesHaveTheirOwnStyle();
    void checkBoxIndicatorsShow_data();
    void checkBoxIndicatorsShow();
    void captionsFit_data();
    void captionsFit();

private:
    // Created in init and deleted in cleanup, so every test starts from a new editor.
    CBypassWidget* widget = nullptr;
};

void TestBypassWidget::init()
{
    // Index 3 shows as number "4" in the editor.
    widget = new CBypassWidget(nullptr, 3);
    widget->show();
    // Grabs and mouse clicks need the window to be on screen.
    QVERIFY(QTest::qWaitForWindowExposed(widget));
}

void TestBypassWidget::cleanup()
{
    // Deleting null does nothing, which covers the test that deletes the widget itself.
    delete widget;
    widget = nullptr;
}

void TestBypassWidget::construction()
{
    Parts parts(*widget);
    QVERIFY(parts.AllFound());
    QCOMPARE(widget->metaObject()->className(), "CBypassWidget");
    // The six form slots, in their fixed order, and nothing else of its own.
    const QMetaObject* meta = widget->metaObject();
    // The loop compares slots by position from methodOffset, so the declaration order is part of
    // the check.
    const QList<QByteArray> slotSignatures{
        "on_checkBoxAnnualRepeat_clicked()",       "on_dateEditDateEnd_dateChanged(QDate)",
        "on_timeEditTimeStart_timeChanged(QTime)", "on_dateEditDateStart_dateChanged(QDate)",
        "on_timeEditTimeEnd_timeChanged(QTime)",   "on_checkBoxEnable_clicked(bool)"};
    // value(0) of clicked()'s empty name list gives an empty array, matching "".
    const QList<QByteArray> parameterNames{"", "date", "time", "date", "time", "checked"};
    // Exactly six methods of its own: no extra signals, slots or invokables.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), slotSignatures.size());
    for (int i = 0; i < slotSignatures.size(); ++i)
    {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodSignature(), slotSignatures[i]);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Private);
        QCOMPARE(method.parameterNames().value(0), parameterNames[i]);
    }
    QCOMPARE(meta->propertyCount(), meta->propertyOffset());
    QCOMPARE(widget->windowTitle(), QString("Form"));
    QCOMPARE(parts.number->text(), QString("4"));
    QVERIFY(!parts.enable->isChecked());
    QVERIFY(!parts.yearly->isChecked());
    QVERIFY(parts.startTime->isHidden());
    QVERIFY(parts.endTime->isHidden());
    QVERIFY(!parts.startDate->isEnabled());
    QVERIFY(!parts.endDate->isEnabled());
    QCOMPARE(parts.startDate->displayFormat(), QString("dd-MM-yy"));
    QCOMPARE(parts.startTime->displayFormat(), QString("HH:mm"));
    QVERIFY(parts.feedback->text().isEmpty());

    bypass_point_t start = Point(1, 2, 3, 4, 5);
    bypass_point_t end = Point(6, 7, 8, 9, 10);
    // A new editor counts as disabled, so GetBypass succeeds but writes only start.day = 0, and
    // the other fields keep their sentinel values.
    QVERIFY(widget->GetBypass(start, end));
    QCOMPARE(Fields(start), QList<int>({2, 1, 0, 4, 5})); // only the start day is written
    QCOMPARE(Fields(end), QList<int>({7, 6, 8, 9, 10}));
    QVERIFY(SaveArtifact(widget, "bypass-new.png"));

    // The main window's form builds them without a parent; number 1 for index 0.
    CBypassWidget first;
    QCOMPARE(Parts(first).number->text(), QString("1"));
}

void TestBypassWidget::loadDisabled_data()
{
    QTest::addColumn<int>("startDay");
    QTest::addColumn<bool>("yearlyBefore");
    // Day 0 and day 255 both mean disabled; the third row checks that an earlier yearly load's
    // dd-MM format is undone.
    QTest::newRow("day 0") << 0 << false;
    QTest::newRow("day 255") << 255 << false;
    QTest::newRow("day 0 after a yearly entry") << 0 << true;
}

void TestBypassWidget::loadDisabled()
{
    QFETCH(int, startDay);
    QFETCH(bool, yearlyBefore);
    Parts parts(*widget);
    if (yearlyBefore)
    {
        QVERIFY(widget->SetBypass(Point(8, 0, 1, 5, 100), Point(9, 0, 2, 5, 100)));
        QCOMPARE(parts.startDate->displayFormat(), QString("dd-MM"));
    }

    // The times in the record are ignored: a disabled entry resets the editors to 1 January of
    // this year, 00:00 to 23:59, and shows the time editors.
    QVERIFY(widget->SetBypass(Point(10, 30, startDay, 12, 26), Point(2, 0, 26, 12, 26)));
    QVERIFY(!parts.enable->isChecked());
    QVERIFY(!parts.yearly->isChecked());
    QVERIFY(parts.EditorsEnabled(false));
    QVERIFY(!parts.startTime->isHidden());
    QVERIFY(!parts.endTime->isHidden());
    QCOMPARE(parts.startDate->date(), QDate(ThisYear(), 1, 1));
    QCOMPARE(parts.startTime->time(), QTime(0, 0));
    QCOMPARE(parts.endDate->date(), QDate(ThisYear(), 1, 1));
    QCOMPARE(parts.endTime->time(), QTime(23, 59));
    QCOMPARE(parts.startDate->displayFormat(), QString("dd-MM-yy"));
    QCOMPARE(parts.endDate->displayFormat(), QString("dd-MM-yy"));
    QCOMPARE(parts.startDate->text(), QDate(ThisYear(), 1, 1).toString("dd-MM-yy"));
    QVERIFY(parts.feedback->text().isEmpty());

    bypass_point_t start;
    bypass_point_t end;
    QVERIFY(widget->GetBypass(start, end));
    // A disabled entry is written back as all zeros, start and end alike.
    QCOMPARE(Fields(start), QList<int>({0, 0, 0, 0, 0}));
    QCOMPARE(Fields(end), QList<int>({0, 0, 0, 0, 0}));
    if (startDay == 0 && !yearlyBefore)
        QVERIFY(SaveArtifact(widget, "bypass-loaded-disabled.png"));
}

void TestBypassWidget::loadTimed()
{
    Parts parts(*widget);
    const bypass_point_t start = Point(10, 30, 24, 12, 26);
    const bypass_point_t end = Point(2, 0, 26, 12, 26);
    QVERIFY(widget->SetBypass(start, end));
    QVERIFY(parts.enable->isChecked());
    QVERIFY(!parts.yearly->isChecked());
    QVERIFY(parts.EditorsEnabled(true));
    QVERIFY(!parts.startTime->isHidden());
    QCOMPARE(parts.startDate->text(), QString("24-12-26"));
    QCOMPARE(parts.startTime->text(), QString("10:30"));
    QCOMPARE(parts.endDate->text(), QString("26-12-26"));
    QCOMPARE(parts.endTime->text(), QString("02:00"));
    // Year 26 becomes this century's 26th year, not 1926.
    QCOMPARE(parts.startDate->date().year(), Century() + 26);
    QVERIFY(parts.feedback->text().isEmpty());

    bypass_point_t gotStart;
    bypass_point_t gotEnd;
    QVERIFY(widget->GetBypass(gotStart, gotEnd));
    QCOMPARE(Fields(gotStart), Fields(start));
    QCOMPARE(Fields(gotEnd), Fields(end));
    QVERIFY(SaveArtifact(widget, "bypass-timed.png"));
}

void TestBypassWidget::loadYearly()
{
    Parts parts(*widget);
    // Year 100 checks the yearly box, switches to dd-MM and places both dates in the current year.
    QVERIFY(widget->SetBypass(Point(8, 15, 1, 5, 100), Point(20, 45, 3, 6, 100)));
    QVERIFY(parts.enable->isChecked());
    QVERIFY(parts.yearly->isChecked());
    QCOMPARE(parts.startDate->displayFormat(), QString("dd-MM"));
    QCOMPARE(parts.endDate->displayFormat(), QString("dd-MM"));
    QCOMPARE(parts.startDate->date(), QDate(ThisYear(), 5, 1));
    QCOMPARE(parts.endDate->date(), QDate(ThisYear(), 6, 3));
    QCOMPARE(parts.startDate->text(), QString("01-05"));

    bypass_point_t start;
    bypass_point_t end;
    QVERIFY(widget->GetBypass(start, end));
    QCOMPARE(Fields(start), QList<int>({15, 8, 1, 5, 100}));
    QCOMPARE(Fields(end), QList<int>({45, 20, 3, 6, 100}));
    QVERIFY(SaveArtifact(widget, "bypass-yearly.png"));

    // A yearly range cannot run over New Year.
    QVERIFY(!widget->SetBypass(Point(0, 0, 20, 12, 100), Point(0, 0, 5, 1, 100)));
    QCOMPARE(parts.feedback->text(), DateMessage);
}

void TestBypassWidget::loadMixedYears()
{
    Parts parts(*widget);
    // Only the end is yearly, so the entry is not yearly and the end takes the start's year; both
    // are written back as 26, with minutes 0.
    QVERIFY(widget->SetBypass(Point(8, 0, 1, 3, 26), Point(9, 0, 2, 3, 100)));
    QVERIFY(!parts.yearly->isChecked());
    QCOMPARE(parts.startDate->date(), QDate(Century() + 26, 3, 1));
    QCOMPARE(parts.endDate->date(), QDate(Century() + 26, 3, 2));
    bypass_point_t start;
    bypass_point_t end;
    QVERIFY(widget->GetBypass(start, end));
    QCOMPARE(Fields(start), QList<int>({0, 8, 1, 3, 26}));
    QCOMPARE(Fields(end), QList<int>({0, 9, 2, 3, 26}));
}

void TestBypassWidget::dateValidation()
{
    Parts parts(*widget);
    // 10 March to 9 March: SetBypass returns false and shows the date message.
    QVERIFY(!widget->SetBypass(Point(8, 0, 10, 3, 26), Point(9, 0, 9, 3, 26)));
    QCOMPARE(parts.feedback->text(), DateMessage);
    QVERIFY(SaveArtifact(widget, "bypass-invalid-date.png"));

    bypass_point_t start = Point(1, 1, 1, 1, 1);
    bypass_point_t end = Point(2, 2, 2, 2, 2);
    // A failed read leaves both outputs exactly as they were passed in.
    QVERIFY(!widget->GetBypass(start, end));
    QCOMPARE(Fields(start), QList<int>({1, 1, 1, 1, 1})); // nothing written
    QCOMPARE(Fields(end), QList<int>({2, 2, 2, 2, 2}));
    bypass_date_t dateStart = DateRecord(7, 7, 7);
    bypass_date_t dateEnd = DateRecord(8, 8, 8);
    QVERIFY(!widget->GetBypassDateOnly(dateStart, dateEnd));
    QCOMPARE(Fields(dateStart), QList<int>({7, 7, 7}));
    QCOMPARE(Fields(dateEnd), QList<int>({8, 8, 8}));

    // The user unchecks "Enable": the message goes, the entry is stored disabled.
    QTest::mouseClick(parts.enable, Qt::LeftButton);
    QVERIFY(!parts.enable->isChecked());
    QVERIFY(parts.feedback->text().isEmpty());
    QVERIFY(parts.EditorsEnabled(false));
    start = bypass_point_t();
    end = bypass_point_t();
    QVERIFY(widget->GetBypass(start, end));
    // Disabled, so the start day is written as 0.
    QCOMPARE(start.day, uint8_t(0));

    // Checking it again brings the message back; moving the end date clears it.
    QTest::mouseClick(parts.enable, Qt::LeftButton);
    QVERIFY(parts.EditorsEnabled(true));
    QCOMPARE(parts.feedback->text(), DateMessage);
    // The end is moved to 10 March, the start's own day, which is valid because equal dates are
    // allowed.
    parts.endDate->setDate(QDate(Century() + 26, 3, 10));
    QVERIFY(parts.feedback->text().isEmpty());
    QVERIFY(widget->GetBypass(start, end));
    QCOMPARE(Fields(end), QList<int>({0, 9, 10, 3, 26}));
}

void TestBypassWidget::timeValidation()
{
    Parts parts(*widget);
    // Same day, 09:00 to 08:00: the dates pass but the times fail.
    QVERIFY(!widget->SetBypass(Point(9, 0, 10, 3, 26), Point(8, 0, 10, 3, 26)));
    QCOMPARE(parts.feedback->text(), TimeMessage);
    QVERIFY(SaveArtifact(widget, "bypass-invalid-time.png"));
    bypass_point_t start;
    bypass_point_t end;
    QVERIFY(!widget->GetBypass(start, end));

    // Equal start and end are fine.
    parts.endTime->setTime(QTime(9, 0));
    QVERIFY(parts.feedback->text().isEmpty());
    QVERIFY(widget->Validate());
    // 09:01 after 09:00 fails again, so the check runs on every time edit.
    parts.startTime->setTime(QTime(9, 1));
    QCOMPARE(parts.feedback->text(), TimeMessage);

    // Date-only: the same dates are valid whatever the hidden times hold.
    widget->SetBypassDateOnly(DateRecord(10, 3, 26), DateRecord(10, 3, 26));
    QVERIFY(parts.feedback->text().isEmpty());
    // The hidden start time of 23:00 is now later than the end's 00:59, yet date-only entries
    // ignore times.
    parts.startTime->setTime(QTime(23, 0));
    QVERIFY(parts.feedback->text().isEmpty());
    QVERIFY(widget->Validate());
}

void TestBypassWidget::dateOnly()
{
    Parts parts(*widget);
    // Date-only loading hides both time editors and sets them to 00:59.
    widget->SetBypassDateOnly(DateRecord(24, 12, 26), DateRecord(26, 12, 26));
    QVERIFY(parts.startTime->isHidden());
    QVERIFY(parts.endTime->isHidden());
    QCOMPARE(parts.startTime->time(), QTime(0, 59));
    QCOMPARE(parts.endTime->time(), QTime(0, 59));
    QVERIFY(parts.enable->isChecked());
    QCOMPARE(parts.startDate->text(), QString("24-12-26"));

    bypass_date_t start;
    bypass_date_t end;
    QVERIFY(widget->GetBypassDateOnly(start, end));
    QCOMPARE(Fields(start), QList<int>({24, 12, 26}));
    QCOMPARE(Fields(end), QList<int>({26, 12, 26}));
    // The hidden time editors still hand their 00:59 to GetBypass.
    bypass_point_t timedStart;
    bypass_point_t timedEnd;
    QVERIFY(widget->GetBypass(timedStart, timedEnd));
    // Hour 0 and minute 59 come from the hidden editors.
    QCOMPARE(Fields(timedStart), QList<int>({59, 0, 24, 12, 26}));
    QCOMPARE(Fields(timedEnd), QList<int>({59, 0, 26, 12, 26}));
    QVERIFY(SaveArtifact(widget, "bypass-date-only.png"));

    // Year 100 in a date-only record also checks the yearly box.
    widget->SetBypassDateOnly(DateRecord(1, 7, 100), DateRecord(31, 7, 100));
    QVERIFY(parts.yearly->isChecked());
    QVERIFY(widget->GetBypassDateOnly(start, end));
    QCOMPARE(Fields(start), QList<int>({1, 7, 100}));
    QCOMPARE(Fields(end), QList<int>({31, 7, 100}));

    // Loading with times shows the time editors again.
    QVERIFY(widget->SetBypass(Point(8, 0, 1, 3, 26), Point(9, 0, 2, 3, 26)));
    QVERIFY(!parts.startTime->isHidden());
}

void TestBypassWidget::dateOnlyDisabled()
{
    // Start day 0 means disabled, so all three date fields read back as 0.
    widget->SetBypassDateOnly(DateRecord(0, 5, 26), DateRecord(3, 5, 26));
    bypass_date_t start;
    bypass_date_t end;
    QVERIFY(widget->GetBypassDateOnly(start, end));
    QCOMPARE(Fields(start), QList<int>({0, 0, 0}));
    QCOMPARE(Fields(end), QList<int>({0, 0, 0}));
}

void TestBypassWidget::yearlyToggledByUser()
{
    Parts parts(*widget);
    // 24 Dec 26 to 26 Dec 27; checking yearly moves the end into the start's year and writes both
    // years as 100.
    QVERIFY(widget->SetBypass(Point(8, 0, 24, 12, 26), Point(9, 0, 26, 12, 27)));
    QTest::mouseClick(parts.yearly, Qt::LeftButton);
    QVERIFY(parts.yearly->isChecked());
    QCOMPARE(parts.startDate->displayFormat(), QString("dd-MM"));
    QCOMPARE(parts.endDate->date(), QDate(Century() + 26, 12, 26));
    bypass_point_t start;
    bypass_point_t end;
    QVERIFY(widget->GetBypass(start, end));
    QCOMPARE(start.year, uint8_t(100));
    QCOMPARE(end.year, uint8_t(100));

    // Unchecking brings back the two-digit years, and the end keeps the start's year 26.
    QTest::mouseClick(parts.yearly, Qt::LeftButton);
    QCOMPARE(parts.startDate->displayFormat(), QString("dd-MM-yy"));
    QVERIFY(widget->GetBypass(start, end));
    QCOMPARE(end.year, uint8_t(26));

    // 29 February does not exist in the start's year: the end date stays.
    QVERIFY(widget->SetBypass(Point(0, 0, 1, 1, 27), Point(0, 0, 29, 2, 28)));
    QTest::mouseClick(parts.yearly, Qt::LeftButton);
    // The end keeps 29 February 28 because that date does not exist in the start's year 27.
    QCOMPARE(parts.endDate->date(), QDate(Century() + 28, 2, 29));
}

void TestBypassWidget::impossibleValuesKeepEditors()
{
    Parts parts(*widget);
    QVERIFY(widget->SetBypass(Point(8, 15, 1, 3, 26), Point(9, 30, 2, 3, 26)));
    // 31 February, month 13, hour 24, minute 60.
    QVERIFY(widget->SetBypass(Point(24, 0, 31, 2, 26), Point(9, 60, 5, 13, 26)));
    // The editors keep the values of the previous valid load.
    QCOMPARE(parts.startDate->date(), QDate(Century() + 26, 3, 1));
    QCOMPARE(parts.startTime->time(), QTime(8, 15));
    QCOMPARE(parts.endDate->date(), QDate(Century() + 26, 3, 2));
    QCOMPARE(parts.endTime->time(), QTime(9, 30));
    QVERIFY(parts.enable->isChecked());
}

void TestBypassWidget::impossibleEntryKeptAsReadUntilEdited()
{
    Parts parts(*widget);
    const QString Mark = "Impossible date or time: kept as read.";
    QVERIFY(widget->SetBypass(Point(8, 15, 1, 3, 26), Point(9, 30, 2, 3, 26)));
    // 31 February to 29 February: what the editors show is not the entry, so it is not checked.
    QVERIFY(widget->SetBypass(Point(10, 30, 31, 2, 26), Point(2, 0, 29, 2, 26)));
    QCOMPARE(parts.feedback->text(), Mark);
    bypass_point_t start, end;
    QVERIFY(widget->GetBypass(start, end));
    // GetBypass hands back the raw record, not what the editors show.
    QCOMPARE(Fields(start), QList<int>({30, 10, 31, 2, 26}));
    QCOMPARE(Fields(end), QList<int>({0, 2, 29, 2, 26}));

    // An edit makes the editors the entry: the dates they kept, the times that exist.
    QTest::keyClick(parts.startTime, Qt::Key_Up);
    QCOMPARE(parts.feedback->text(), QString());
    QVERIFY(widget->GetBypass(start, end));
    // The dates are the 1 and 2 March the editors kept from the earlier load; the times are the
    // ones that exist from the impossible record, 11:30 after the edit and 02:00.
    QCOMPARE(Fields(start), QList<int>({30, 11, 1, 3, 26}));
    QCOMPARE(Fields(end), QList<int>({0, 2, 2, 3, 26}));

    // The next entry loaded ends the mark; a date-only one is given back as read as well.
    QVERIFY(widget->SetBypass(Point(25, 0, 1, 3, 26), Point(9, 30, 2, 3, 26)));
    QCOMPARE(parts.feedback->text(), Mark);
    QVERIFY(widget->SetBypass(Point(8, 15, 1, 3, 26), Point(9, 30, 2, 3, 26)));
    QCOMPARE(parts.feedback->text(), QString());
    // 31 February in a date-only record sets the mark too, and the dates are read back unchanged.
    widget->SetBypassDateOnly(DateRecord(31, 2, 26), DateRecord(5, 3, 26));
    QCOMPARE(parts.feedback->text(), Mark);
    bypass_date_t startDate, endDate;
    QVERIFY(widget->GetBypassDateOnly(startDate, endDate));
    QCOMPARE(Fields(startDate), QList<int>({31, 2, 26}));
    QCOMPARE(Fields(endDate), QList<int>({5, 3, 26}));
}

void TestBypassWidget::missingEndStaysInvalidUntilSet()
{
    Parts parts(*widget);
    QVERIFY(widget->SetBypass(Point(0, 10, 1, 3, 26), Point(0, 12, 5, 3, 26)));
    // Validate and GetBypass keep failing until the end is set in the editor.
    widget->SetEndMissing();
    QVERIFY(!widget->Validate());
    bypass_point_t Start, End;
    QVERIFY(!widget->GetBypass(Start, End));
    // Setting the end, or loading the entry anew, ends it.
    parts.endDate->setDate(QDate(Century() + 26, 3, 6));
    QVERIFY(widget->Validate());
    widget->SetEndMissing();
    // Reloading also clears the missing state, so SetBypass succeeds.
    QVERIFY(widget->SetBypass(Point(0, 10, 1, 3, 26), Point(0, 12, 5, 3, 26)));
}

// Havana's summer time starts at midnight: 14 March 2027 has no 00:00. The editors hold the
// limiter's own fields, so the day is kept as it came, not moved back to the 13th.
void TestBypassWidget::dayWhoseMidnightTheZoneSkips()
{
    // Needs the system zoneinfo tree, so the test is skipped where it is absent.
    if (!QFile::exists("/usr/share/zoneinfo/America/Havana"))
        QSKIP("no time zone data for America/Havana");
    const QByteArray OldZone = qgetenv("TZ");
    const bool HadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "America/Havana");
    // tzset makes the C library pick up the new TZ before the widget converts dates.
    tzset();
    Parts parts(*widget);
    const bypass_point_t start = Point(0, 30, 14, 3, 27);
    const bypass_point_t end = Point(23, 0, 14, 3, 27);
    const bool Loaded = widget->SetBypass(start, end);
    const QString Shown = parts.startDate->text();
    bypass_point_t gotStart;
    bypass_point_t gotEnd;
    // All widget work is done before TZ is restored; the checks come after, because a failing
    // QVERIFY returns early and would otherwise leave the zone changed.
    const bool Read = widget->GetBypass(gotStart, gotEnd);
    if (HadZone)
        qputenv("TZ", OldZone);
    else
        qunsetenv("TZ");
    tzset();
    QVERIFY(Loaded);
    QCOMPARE(Shown, QString("14-03-27"));
    QVERIFY(Read);
    QCOMPARE(Fields(gotStart), Fields(start));
    QCOMPARE(Fields(gotEnd), Fields(end));
}

void TestBypassWidget::activeFrame()
{
    Parts parts(*widget);
    QVERIFY(widget->SetBypass(Point(10, 30, 24, 12, 26), Point(2, 0, 26, 12, 26)));
    // The named colour gold, which the active sheet uses.
    const QColor gold(255, 215, 0);
    auto goldPixels = [&]() {
        const QImage image = GrabImage(widget);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += SameColour(image.pixel(x, y), gold, 20) ? 1 : 0;
        return count;
    };
    // Before SetActive nothing is gold.
    QCOMPARE(goldPixels(), 0);

    widget->SetActive(true);
    QCOMPARE(parts.frame->styleSheet(),
             QString("#frameBypassPanel{border: 4px solid gold; padding: -2px;}"));
    // A 4-pixel border all round the panel.
    const int perimeter = 2 * (parts.frame->width() + parts.frame->height());
    // A 4-pixel border around a perimeter of 2 × (w + h) gives about 4 × perimeter gold pixels;
    // more than 3 × perimeter is required.
    QVERIFY(goldPixels() > 3 * perimeter);
    QVERIFY(SaveArtifact(widget, "bypass-active.png"));

    widget->SetActive(false);
    // Deactivating removes the sheet entirely.
    QVERIFY(parts.frame->styleSheet().isEmpty());
    QCOMPARE(goldPixels(), 0);
}

void TestBypassWidget::checkBoxesHaveTheirOwnStyle()
{
    Parts parts(*widget);
    // One style object for both boxes, the editor's own; the editors beside them keep the
    // application's look, and the sheet still colours the boxes' text.
    const QList<QStyle*> styles = widget->findChildren<QStyle*>();
    // Exactly one style object, and it is a child of the editor.
    QCOMPARE(styles.size(), 1);
    QCOMPARE(styles[0]->objectName(), QStringLiteral("windows"));
    QCOMPARE(styles[0]->parent(), widget);
    for (QCheckBox* pBox : {parts.enable, parts.yearly})
    {
        QVERIFY(pBox->style() != QApplication::style());
        QVERIFY(pBox->style() != parts.startDate->style());
        // The sheet's white text colour still reaches the boxes.
        QCOMPARE(pBox->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
    QCOMPARE(parts.startDate->style(), widget->style());
    CBypassWidget other;
    // Each editor makes its own style object.
    QVERIFY(other.findChild<QStyle*>() != styles[0]);

    // It goes with the editor.
    const QPointer<QStyle> style = styles[0];
    delete widget;
    widget = nullptr;
    // Widget is nulled so that cleanup does not delete it a second time.
    QVERIFY(style.isNull());
}

void TestBypassWidget::checkBoxIndicatorsShow_data()
{
    QTest::addColumn<int>("startDay");
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("yearly");
    // startDay -1 leaves the editor as it was built.
    QTest::newRow("new entry") << -1 << 0 << false << false;
    QTest::newRow("disabled entry") << 0 << 26 << false << false;
    QTest::newRow("enabled entry") << 1 << 26 << true << false;
    QTest::newRow("yearly entry") << 1 << 100 << true << true;
}

void TestBypassWidget::checkBoxIndicatorsShow()
{
    QFETCH(int, startDay);
    QFETCH(int, year);
    QFETCH(bool, enabled);
    QFETCH(bool, yearly);
    Parts parts(*widget);
    if (startDay >= 0)
        widget->SetBypass(Point(8, 0, startDay, 3, year), Point(9, 0, 2, 3, year));
    QCOMPARE(parts.enable->isChecked(), enabled);
    QCOMPARE(parts.yearly->isChecked(), yearly);
    // The yearly box follows the enable state, except on a never-loaded editor, where it stays
    // enabled.
    QCOMPARE(parts.yearly->isEnabled(), enabled || startDay < 0);

    // On the dark panel an unchecked indicator shows a white frame, a checked one the white
    // mark inside it as well (disabled or not).
    const QImage picture = GrabImage(widget);
    for (QCheckBox* pBox : {parts.enable, parts.yearly})
    {
        QStyleOptionButton option;
        option.initFrom(pBox);
        // The indicator rectangle comes from the box's own style, mapped into the editor's
        // coordinates so that it indexes the grab.
        const QRect area = pBox->style()
                               ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, pBox)
                               .translated(pBox->mapTo(widget, QPoint()));
        QVERIFY(!area.isEmpty());
        int bright = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                bright += qGray(picture.pixel(x, y)) >= 200;
        const int frame = 3 * area.width();
        // About three rows' worth of bright pixels for the frame, one more for a check mark; for a
        // 13-pixel-wide indicator that means 39 unchecked and 52 checked.
        const int wanted = pBox->isChecked() ? frame + area.width() : frame;
        QVERIFY2(bright >= wanted, qPrintable(QStringLiteral("%1: %2 bright pixels of %3")
                                                  .arg(pBox->objectName())
                                                  .arg(bright)
                                                  .arg(wanted)));
    }
}

void TestBypassWidget::captionsFit_data()
{
    QTest::addColumn<int>("startDay"); // -1: as built
    QTest::addColumn<int>("startYear");
    QTest::addColumn<bool>("dateOnly");
    QTest::addColumn<QString>("feedback");
    QTest::newRow("new") << -1 << 26 << false << QString();
    QTest::newRow("disabled") << 0 << 26 << false << QString();
    QTest::newRow("timed") << 24 << 26 << false << QString();
    QTest::newRow("yearly") << 24 << 100 << false << QString();
    QTest::newRow("date only") << 24 << 26 << true << QString();
    QTest::newRow("start past the end") << 27 << 26 << false << DateMessage;
}

void TestBypassWidget::captionsFit()
{
    QFETCH(int, startDay);
    QFETCH(int, startYear);
    QFETCH(bool, dateOnly);
    QFETCH(QString, feedback);
    // Date-only rows load the same December range without times.
    if (dateOnly)
        widget->SetBypassDateOnly(DateRecord(startDay, 12, startYear), DateRecord(26, 12, 26));
    else if (startDay >= 0)
        widget->SetBypass(Point(10, 30, startDay, 12, startYear), Point(2, 0, 26, 12, 26));
    QCOMPARE(Parts(*widget).feedback->text(), feedback);
    // At the form's size and squeezed to the least the layout allows.
    SettleLayouts();
    // The form's designed size, then the smallest the layouts allow.
    for (const QSize& size : {QSize(565, 147), widget->minimumSizeHint()})
    {
        widget->resize(size);
        // CutTexts describes any clipped caption; it is empty when everything fits.
        const QString cut = CutTexts(widget);
        QVERIFY2(cut.isEmpty(),
                 qPrintable(QStringLiteral("at %1 px: %2").arg(size.width()).arg(cut)));
    }
}

LIMITER_WIDGET_TEST_MAIN(TestBypassWidget)
#include "tst_bypasswidget.moc"
