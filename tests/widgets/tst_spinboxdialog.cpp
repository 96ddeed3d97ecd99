/*
 * Tests CSpinboxDialog by building it from a title, an introduction, a spin-box label, a suffix, a
 * range and a start value, then finding its child widgets by object name to check their texts, the
 * range, clamping, the dialog result and the layout. result() drives the modal exec() with a
 * zero-delay timer, which fires inside the dialog's own event loop, types a value and closes the
 * dialog one of five ways. Screenshots are saved under ArtifactPath only after the window has been
 * exposed, so they show the laid-out dialog.
 */
#include "widgets/spinboxdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "tests/support/widgettestsupport.h"

class TestSpinboxDialog : public QObject
{
    Q_OBJECT

private slots:
    void textsAndRange();
    void startValueClamped_data();
    void startValueClamped();
    void result_data();
    void result();
    void longIntroductionWraps();
};

void TestSpinboxDialog::textsAndRange()
{
    // Arguments are parent, title, introduction, spin-box label, suffix, minimum, maximum and
    // start value; the suffix follows the number with no space, which is why the spin box reads
    // "-5dB".
    CSpinboxDialog dialog(nullptr, "Set reduction level", "Set reduction level for Monday, slot 2.",
                          "Level:", "dB", -31, 0, -5);
    QCOMPARE(dialog.windowTitle(), QString("Set reduction level"));
    QCOMPARE(dialog.findChild<QLabel*>("labelIntroduction")->text(),
             QString("Set reduction level for Monday, slot 2."));
    QCOMPARE(dialog.findChild<QLabel*>("labelSpinboxLabel")->text(), QString("Level:"));
    auto* spinBox = dialog.findChild<QSpinBox*>("spinBox");
    QVERIFY(spinBox);
    QCOMPARE(spinBox->minimum(), -31);
    QCOMPARE(spinBox->maximum(), 0);
    QCOMPARE(spinBox->text(), QString("-5dB"));
    QCOMPARE(dialog.GetValue(), -5);
    // qobject_cast succeeds only when the class carries its own meta-object, and className
    // confirms it is not the base class's.
    QVERIFY(qobject_cast<CSpinboxDialog*>(static_cast<QObject*>(&dialog)));
    QCOMPARE(dialog.metaObject()->className(), "CSpinboxDialog");

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.grab().save(ArtifactPath("spinboxdialog-level.png")));
}

void TestSpinboxDialog::startValueClamped_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("shown");
    // A start value outside -31..0 is shown as the nearest bound: -40 becomes -31 and 7 becomes 0.
    QTest::newRow("below") << -40 << -31;
    QTest::newRow("above") << 7 << 0;
    QTest::newRow("inside") << -12 << -12;
}

void TestSpinboxDialog::startValueClamped()
{
    QFETCH(int, value);
    QFETCH(int, shown);
    CSpinboxDialog dialog(nullptr, "t", "i", "l", "dB", -31, 0, value);
    QCOMPARE(dialog.GetValue(), shown);
}

void TestSpinboxDialog::result_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("ok button") << "ok" << int(QDialog::Accepted);
    QTest::newRow("enter") << "enter" << int(QDialog::Accepted);
    QTest::newRow("cancel button") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("close") << "close" << int(QDialog::Rejected);
}

void TestSpinboxDialog::result()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    CSpinboxDialog dialog(nullptr, "t", "i", "Level:", "dB", -31, 0, -5);
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    QVERIFY(buttons);

    // Runs inside exec(): type a new value, then leave the dialog the chosen way.
    QTimer::singleShot(0, &dialog, [&]() {
        // Looked up inside the callback, which runs only once exec() is spinning its loop.
        auto* spinBox = dialog.findChild<QSpinBox*>("spinBox");
        spinBox->setValue(-20);
        if (how == "ok")
            buttons->button(QDialogButtonBox::Ok)->click();
        else if (how == "cancel")
            buttons->button(QDialogButtonBox::Cancel)->click();
        else if (how == "enter")
            QTest::keyClick(spinBox, Qt::Key_Return);
        else if (how == "escape")
            QTest::keyClick(spinBox, Qt::Key_Escape);
        else
            dialog.close();
    });
    // exec() returns only after the callback has closed the dialog; Enter acts as the default Ok
    // button, while Escape and close() both reject.
    QCOMPARE(dialog.exec(), expected);
    // The value stays readable after a rejection; the caller decides to ignore it.
    QCOMPARE(dialog.GetValue(), -20);
}

void TestSpinboxDialog::longIntroductionWraps()
{
    CSpinboxDialog shortDialog(nullptr, "t", "Short.", "Level:", "dB", -31, 0, 0);
    shortDialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shortDialog));

    const QString longText =
        QString("A long introduction that cannot fit on one line. ").repeated(6);
    // Six repeats give about 300 characters, far more than one line at the dialog's width.
    CSpinboxDialog longDialog(nullptr, "t", longText, "Level:", "dB", -31, 0, 0);
    longDialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&longDialog));

    auto* intro = longDialog.findChild<QLabel*>("labelIntroduction");
    const int oneLine = intro->fontMetrics().height();
    // More than two text lines tall, so the label wraps instead of widening the dialog.
    QVERIFY(intro->height() > 2 * oneLine);
    QVERIFY(longDialog.height() > shortDialog.height());
    // Both the short dialog and its button box are at least 250 pixels wide, even with a one-word
    // introduction.
    QVERIFY(shortDialog.findChild<QDialogButtonBox*>("buttonBox")->width() >= 250);
    QVERIFY(shortDialog.width() >= 250);
    // The layout fixes the dialog to its size hint: the user cannot resize it.
    QCOMPARE(longDialog.minimumSize(), longDialog.maximumSize());
    QVERIFY(longDialog.grab().save(ArtifactPath("spinboxdialog-long-introduction.png")));
}

LIMITER_WIDGET_TEST_MAIN(TestSpinboxDialog)
#include "tst_spinboxdialog.moc"
