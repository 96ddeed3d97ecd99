// The main window's form: the names, cells, states and texts that the window's code relies on,
// the automatic slot connection, the compiled-in images, a picture of every page, and room for
// every text at the minimum width, in the bare form and in the window connected to each model,
// also for the labels that only an action shows.

#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QMetaMethod>
#include <QResource>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include "app/mainwindow.h"
#include "app/modeltable.h"
#include "platform/testswitches.h"
#include "simulator/simulatedlimiter.h"
#include "tests/support/widgettestsupport.h"
#include "tests/support/windowfixture.h"
#include "ui_mainwindow.h"
#include "widgets/bypasswidget.h"

// Stands in for MainWindow, whose slots act on a limiter: the slots that the window binds by
// object name, each noting that it ran. The checks read the names from the window's own
// meta-object (WindowSlots) and hold the probe to it, slot for slot.
class CProbeWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Names of the probe's slots in the order they ran. initTestCase copies whatever setup
    // produced into m_CallsDuringSetup and then clears it. automaticSlots clears it again before
    // each emission, so every check sees only the calls it caused.
    QStringList Calls;

private:
    // __func__ here yields the bare slot name, such as "on_pushButtonUnlock_clicked". That is the
    // same text QMetaMethod::name() gives and the data tag in automaticSlots carries, so a
    // recorded call compares equal to its row.
    void Note(const char* Slot) { Calls << QString::fromLatin1(Slot); }

private slots:
    // The order and parameter types here must match MainWindow's slots exactly. windowSlots
    // compares the two signature lists element by element, so reordering or retyping one slot
    // fails it.
    void on_toolButtonTabWelcome_clicked() { Note(__func__); }
    void on_toolButtonTabLimiterSettings_clicked() { Note(__func__); }
    void on_toolButtonTabPeakLimiterSettings_clicked() { Note(__func__); }
    void on_toolButtonTabTimeslotSettings_clicked() { Note(__func__); }
    void on_toolButtonTabBypassCalender_clicked() { Note(__func__); }
    void on_toolButtonTabDEBUG_clicked() { Note(__func__); }
    void on_toolButtonTabDEBUG2_clicked() { Note(__func__); }
    // The int parameter makes the signature "on_spinBoxSanctionTime_valueChanged(int)". This is
    // the overload the automatic connection pairs with QSpinBox::valueChanged(int) and that
    // automaticSlots emits with an int.
    void on_spinBoxSanctionTime_valueChanged(int) { Note(__func__); }
    void on_pushButtonLedTest_clicked() { Note(__func__); }
    void on_pushButtonImportFromFile_clicked() { Note(__func__); }
    void on_pushButtonExportToFile_clicked() { Note(__func__); }
    void on_pushButtonUnlock_clicked() { Note(__func__); }
    void on_pushButtonStoreLimiterSettings_clicked() { Note(__func__); }
    void on_pushButtonStoreTimeslots_clicked() { Note(__func__); }
    // No widget in the form carries this name, so the automatic connection leaves it unbound and
    // logs one warning. It is still declared so that the probe's table equals the window's.
    void on_pushButtonStoreTimeslots_2_clicked() { Note(__func__); }
    void on_pushButtonStoreBypasses_clicked() { Note(__func__); }
    void on_pushButtonSyncTime_clicked() { Note(__func__); }
    void on_spinBoxSetVolume_valueChanged(int) { Note(__func__); }
    void on_spinBoxThresholdRangeMin_valueChanged(int) { Note(__func__); }
    void on_spinBoxThresholdRangeMax_valueChanged(int) { Note(__func__); }
    void on_spinBoxOutputRangeMin_valueChanged(int) { Note(__func__); }
    void on_spinBoxOutputRangeMax_valueChanged(int) { Note(__func__); }
    void on_doubleSpinBoxLimiterThreshold_valueChanged(double) { Note(__func__); }
    void on_doubleSpinBoxLimiterOutput_valueChanged(double) { Note(__func__); }
    void on_doubleSpinBoxSpeechLimiterThresholdOffset_valueChanged(double) { Note(__func__); }
    void on_doubleSpinBoxSpeechLimiterTriggerLevel_valueChanged(double) { Note(__func__); }
    void on_spinBoxSpeechLimiterAttackTime_valueChanged(int) { Note(__func__); }
    void on_doubleSpinBoxSpeechLimiterReductionLevel_valueChanged(double) { Note(__func__); }
    void on_spinBoxSpeechLimiterReleaseTime_valueChanged(int) { Note(__func__); }
    void on_pushButtonStorePeakLimiterSettings_clicked() { Note(__func__); }
    // Declared without a parameter, so automaticSlots invokes clicked with no argument.
    // QGroupBox's clicked signal has a defaulted bool, which gives a no-argument form to bind to.
    void on_groupBoxPeakLimiterSettings_clicked() { Note(__func__); }
    void on_radioButtonLimiterEnableFrontPanel_clicked(bool) { Note(__func__); }
    void on_radioButtonLimiterDisableFrontPanel_clicked(bool) { Note(__func__); }
    void on_checkBoxLimiterMic_clicked(bool) { Note(__func__); }
    void on_checkBoxLimiterBypass_clicked(bool) { Note(__func__); }
    void on_spinBoxSpeechLimiterLinearShrinkPerMinute_valueChanged(int) { Note(__func__); }
    // toggled, unlike clicked, also fires when the check state changes from code. Emission with a
    // bool argument reaches it in automaticSlots.
    void on_checkBoxEnableRangeAdjustControls_toggled(bool) { Note(__func__); }
    void on_checkBoxEnableLimiterAdjustControls_toggled(bool) { Note(__func__); }
};

namespace
{

// Filled only while the handler below is installed, which is just around setupUi in initTestCase.
// setupConnectsLastAndOnlyMissesTheUnnamedSlot compares it with the exact list of expected
// warnings.
QStringList g_SetupMessages;

// Keeps the text of every message regardless of type and context, and does not forward it.
// Messages logged during setup therefore end up here and not in the test output.
void CollectMessage(QtMsgType, const QMessageLogContext&, const QString& Text)
{
    g_SetupMessages << Text;
}

// A slot bound by name: on_<Sender>_<Signal>, taking the signal's one parameter if it has one.
struct SAutomaticSlot
{
    // The slot itself, used for its name, access, parameter count and types, and full signature.
    QMetaMethod Method;
    // The object name between "on_" and the last underscore. automaticSlots_data looks it up to
    // decide whether a widget exists for the slot.
    QString Sender;
    // The text after the last underscore, used as the signal name passed to
    // QMetaObject::invokeMethod.
    QByteArray Signal;
};

// The slots a window class binds by name, in the order of its meta-object.
QList<SAutomaticSlot> AutomaticSlots(const QMetaObject& Window)
{
    // Filled in meta-object order, which for moc-generated classes is declaration order.
    // Signatures relies on that to compare two classes slot for slot.
    QList<SAutomaticSlot> found;
    // Starting at methodOffset skips every method inherited from QMainWindow and QObject, so only
    // the class's own declarations are examined.
    for (int i = Window.methodOffset(); i < Window.methodCount(); ++i)
    {
        const QMetaMethod method = Window.method(i);
        const QByteArray name = method.name();
        // Signals, invokables and slots not starting with "on_" are ignored. Such names play no
        // part in connection by name.
        if (method.methodType() != QMetaMethod::Slot || !name.startsWith("on_"))
            continue;
        // Object names hold underscores ("_2"), signal names do not.
        const int signalStart = name.lastIndexOf('_') + 1;
        // For "on_pushButtonStoreTimeslots_2_clicked" the last underscore is at index 29, so
        // signalStart is 30. mid(3, 26) drops "on_" and that underscore to give
        // "pushButtonStoreTimeslots_2", and mid(30) gives "clicked".
        found.append(
            {method, QString::fromLatin1(name.mid(3, signalStart - 4)), name.mid(signalStart)});
    }
    return found;
}

// The window's slot table, from the window's own meta-object.
const QList<SAutomaticSlot>& WindowSlots()
{
    // A function-local static, built on first use and then shared by windowSlots,
    // automaticSlots_data and the setup-message check. Every one of them sees the same list in the
    // same order.
    static const QList<SAutomaticSlot> table = AutomaticSlots(MainWindow::staticMetaObject);
    return table;
}

// Full signatures such as "on_spinBoxSetVolume_valueChanged(int)". Comparing two of these lists
// checks names, parameter types and order at once.
QList<QByteArray> Signatures(const QList<SAutomaticSlot>& Slots)
{
    QList<QByteArray> List;
    for (const SAutomaticSlot& Slot : Slots)
        List << Slot.Method.methodSignature();
    return List;
}

// One expected object. objectNames checks the class with inherits(), so a subclass of the named
// class also passes.
struct SObjectClass
{
    // Used both as the data tag and as the object name looked up.
    const char* Name;
    // A class name as known to the meta-object system, compared against the object's class and all
    // of its bases.
    const char* Class;
};

// Every object the window's code, style sheet or slot table names, with the class it needs.
const SObjectClass g_Objects[] = {
    {"MainWindow", "QMainWindow"},
    {"centralwidget", "QWidget"},
    {"statusbar", "QStatusBar"},
    {"widgetFrontPanel", "CFrontPanelZprLimiterWidget"},
    {"stackedWidgetMain", "QStackedWidget"},
    {"pageMain", "QWidget"},
    {"pageWarningV40", "QWidget"},
    {"frameWarningTextV40", "QFrame"},
    {"labelWarningTextV40", "QLabel"},
    {"frameTabBar", "QFrame"},
    {"toolButtonTabWelcome", "QToolButton"},
    {"toolButtonTabLimiterSettings", "QToolButton"},
    {"toolButtonTabPeakLimiterSettings", "QToolButton"},
    {"toolButtonTabTimeslotSettings", "QToolButton"},
    {"toolButtonTabBypassCalender", "QToolButton"},
    {"toolButtonTabDEBUG", "QToolButton"},
    {"toolButtonTabDEBUG2", "QToolButton"},
    {"stackedWidgetConfigurationPages", "QStackedWidget"},
    {"stackedWidgetConfigurationPagesWelcome", "QWidget"},
    {"stackedWidgetConfigurationPagesLimiterSettings", "QWidget"},
    {"stackedWidgetConfigurationPagesPeakLimiterSettings", "QWidget"},
    {"stackedWidgetConfigurationPagesTimeslotSettings", "QWidget"},
    {"stackedWidgetConfigurationPagesBypassCalender", "QWidget"},
    {"stackedWidgetConfigurationPagesDEBUG", "QWidget"},
    {"stackedWidgetConfigurationPagesDEBUG2", "QWidget"},
    // Welcome page
    {"frameCurrentUserdata", "QFrame"},
    {"frameWelcomeText", "QFrame"},
    {"labelUserdataTimestamp", "QLabel"},
    {"labelUserdataUsername", "QLabel"},
    {"label_12", "QLabel"},
    {"pushButtonUnlock", "QPushButton"},
    // Limiter settings page
    {"labelLimiterWarning", "QLabel"},
    {"pushButtonStoreLimiterSettings", "QPushButton"},
    {"groupBoxLimiterSystemTime", "QGroupBox"},
    {"labelCurrentSystemTime", "QLabel"},
    {"labelCurrentSystemDate", "QLabel"},
    {"pushButtonSyncTime", "QPushButton"},
    {"checkBoxAutoAdjustForDST", "QCheckBox"},
    {"groupBoxLimiterFrontPanelControl", "QGroupBox"},
    {"radioButtonLimiterEnableFrontPanel", "QRadioButton"},
    {"radioButtonLimiterDisableFrontPanel", "QRadioButton"},
    {"groupBoxRangeAdjust", "QGroupBox"},
    {"groupBoxLimiterControl", "QGroupBox"},
    {"frameSoundLevelRange", "QFrame"},
    {"frameThresholdRange", "QFrame"},
    {"frameLimiterOutput", "QFrame"},
    {"frameLimiterThreshold", "QFrame"},
    {"gridLayoutOutputRange", "QGridLayout"},
    {"gridLayoutThresholdRange", "QGridLayout"},
    {"gridLayoutLimiterOutput", "QGridLayout"},
    {"gridLayoutLimiterThreshold", "QGridLayout"},
    {"labelCurrentOutputDB", "QLabel"},
    {"labelOutputRange", "QLabel"},
    {"labelCurrentThresholdDB", "QLabel"},
    {"labelThresholdRange", "QLabel"},
    {"labelCurrentLimiterOutputDB", "QLabel"},
    {"labelCurrentLimiterThresholdDB", "QLabel"},
    {"spinBoxOutputRangeMin", "QSpinBox"},
    {"spinBoxOutputRangeMax", "QSpinBox"},
    {"spinBoxThresholdRangeMin", "QSpinBox"},
    {"spinBoxThresholdRangeMax", "QSpinBox"},
    {"doubleSpinBoxLimiterOutput", "QDoubleSpinBox"},
    {"doubleSpinBoxLimiterThreshold", "QDoubleSpinBox"},
    {"checkBoxEnableRangeAdjustControls", "QCheckBox"},
    {"checkBoxEnableLimiterAdjustControls", "QCheckBox"},
    {"line", "QFrame"},
    {"checkBoxLimiterMic", "QCheckBox"},
    {"checkBoxLimiterBypass", "QCheckBox"},
    {"stackedWidgetSettings", "QStackedWidget"},
    {"pageZpr3Settings", "QWidget"},
    {"pageZpr3SettingsNotSupported", "QWidget"},
    {"groupBoxLimiterLiveMusic", "QGroupBox"},
    {"spinBoxSanctionTime", "QSpinBox"},
    {"spinBoxSanctionResetTime", "QSpinBox"},
    {"groupBoxLimiterAcquisition", "QGroupBox"},
    {"comboBoxWeightFilter", "QComboBox"},
    {"groupBoxSaveRestore", "QGroupBox"},
    {"pushButtonImportFromFile", "QPushButton"},
    {"pushButtonExportToFile", "QPushButton"},
    // Peak-limiter page
    {"pushButtonStorePeakLimiterSettings", "QPushButton"},
    {"groupBoxPeakLimiterSettings", "QGroupBox"},
    {"doubleSpinBoxSpeechLimiterThresholdOffset", "QDoubleSpinBox"},
    {"doubleSpinBoxSpeechLimiterTriggerLevel", "QDoubleSpinBox"},
    {"spinBoxSpeechLimiterAttackTime", "QSpinBox"},
    {"doubleSpinBoxSpeechLimiterReductionLevel", "QDoubleSpinBox"},
    {"spinBoxSpeechLimiterReleaseTime", "QSpinBox"},
    {"spinBoxSpeechLimiterLinearShrinkPerMinute", "QSpinBox"},
    {"labelSpeechLimiterWarning", "QLabel"},
    // Timeslot page
    {"stackedWidgetTimeslot", "QStackedWidget"},
    {"pageTimeslot", "QWidget"},
    {"pageTimeslotNotSupported", "QWidget"},
    {"pageTimeslotBeingRetrieved", "QWidget"},
    {"labelTimeslotNotSupported", "QLabel"},
    {"labelTimeslotBeingRetrieved", "QLabel"},
    {"labelCurrentTimeslot", "QLabel"},
    {"pushButtonStoreTimeslots", "QPushButton"},
    {"scrollAreaTimeslots", "QScrollArea"},
    {"scrollAreaWidgetTimeslots", "QWidget"},
    {"widgetTimeslotsWidget", "CTimeslotsWidget"},
    // Bypass page
    {"stackedWidgetBypass", "QStackedWidget"},
    {"pageBypass", "QWidget"},
    {"pageBypassNotSupported", "QWidget"},
    {"pageBypassBeingRetrieved", "QWidget"},
    {"labelBypassNotSupported", "QLabel"},
    {"labelBypassBeingRetrieved", "QLabel"},
    {"labelCurrentBypass", "QLabel"},
    {"pushButtonStoreBypasses", "QPushButton"},
    {"scrollAreaBypasses", "CBackgroundScrollArea"},
    {"scrollAreaWidgetBypasses", "QWidget"},
    {"BypassesLayout", "QGridLayout"},
    // DEBUG pages
    {"widgetPlot", "CLimiterPlot"},
    {"plainTextEditDEBUG", "QPlainTextEdit"},
    {"spinBoxSetVolume", "QSpinBox"},
    {"pushButtonPause", "QPushButton"},
    {"pushButtonLedTest", "QPushButton"},
    {"label_TIMESLOT_REDUCTION_DB", "QLabel"},
    {"label_THRESHOLD_DB", "QLabel"},
    {"label_OUTPUTLEVEL_DB", "QLabel"},
    {"label_EXTERNALATTENUATION_DB", "QLabel"},
    {"label_LEFT_PEAK", "QLabel"},
    {"label_RIGHT_PEAK", "QLabel"},
    {"label_AVERAGE_PEAK_DB", "QLabel"},
    {"label_FAST_PEAK_DB", "QLabel"},
    {"label_OVERSHOOT_DB", "QLabel"},
    {"label_REDUCTION_DB", "QLabel"},
    {"label_TOTALREDUCTION_DB", "QLabel"},
    {"label_MIC_AVERAGE_PEAK", "QLabel"},
    {"label_MOVRA_MIC_DETECT_ADC", "QLabel"},
    {"listWidgetDebug2Events", "QListWidget"},
    {"pushButton", "QPushButton"},
};

// The seven tab buttons in the order tabButtons clicks them. KnownCutTexts also hands them on as
// the names allowed to be narrower than their size hint.
const char* const g_TabButtons[] = {
    "toolButtonTabWelcome",
    "toolButtonTabLimiterSettings",
    "toolButtonTabPeakLimiterSettings",
    "toolButtonTabTimeslotSettings",
    "toolButtonTabBypassCalender",
    "toolButtonTabDEBUG",
    "toolButtonTabDEBUG2",
};

// The pages in stack order, each with the tab button that selects it and the name of its picture.
struct SPage
{
    // Object name of a page of stackedWidgetConfigurationPages.
    const char* Page;
    // The tab button that is checked along with the page.
    const char* Button;
    // File name under which pictures saves the window showing this page.
    const char* Picture;
};
// Must follow the stack's own page order: stacks_data builds the expected page list for
// stackedWidgetConfigurationPages from these entries.
const SPage g_ConfigurationPages[] = {
    {"stackedWidgetConfigurationPagesWelcome", "toolButtonTabWelcome", "mainwindow-welcome.png"},
    {"stackedWidgetConfigurationPagesLimiterSettings", "toolButtonTabLimiterSettings",
     "mainwindow-limitersettings.png"},
    {"stackedWidgetConfigurationPagesPeakLimiterSettings", "toolButtonTabPeakLimiterSettings",
     "mainwindow-peaklimiter.png"},
    {"stackedWidgetConfigurationPagesTimeslotSettings", "toolButtonTabTimeslotSettings",
     "mainwindow-timeslots.png"},
    {"stackedWidgetConfigurationPagesBypassCalender", "toolButtonTabBypassCalender",
     "mainwindow-bypasses.png"},
    {"stackedWidgetConfigurationPagesDEBUG", "toolButtonTabDEBUG", "mainwindow-debug.png"},
    {"stackedWidgetConfigurationPagesDEBUG2", "toolButtonTabDEBUG2", "mainwindow-debug2.png"},
};

// The named widgets in the order the Tab key reaches them. Unnamed or unlisted widgets in between
// are skipped by focusChain, so only the relative order of these entries is fixed.
const char* const g_FocusChain[] = {
    "stackedWidgetConfigurationPages",
    "pushButtonUnlock",
    "pushButtonStoreLimiterSettings",
    "pushButtonSyncTime",
    "checkBoxAutoAdjustForDST",
    "radioButtonLimiterEnableFrontPanel",
    "checkBoxEnableRangeAdjustControls",
    "spinBoxOutputRangeMin",
    "spinBoxOutputRangeMax",
    "spinBoxThresholdRangeMin",
    "spinBoxThresholdRangeMax",
    "radioButtonLimiterDisableFrontPanel",
    "checkBoxEnableLimiterAdjustControls",
    "checkBoxLimiterMic",
    "checkBoxLimiterBypass",
    "comboBoxWeightFilter",
    "spinBoxSanctionTime",
    "spinBoxSanctionResetTime",
    "pushButtonExportToFile",
    "pushButtonImportFromFile",
    "pushButtonStorePeakLimiterSettings",
    "groupBoxPeakLimiterSettings",
    "doubleSpinBoxSpeechLimiterThresholdOffset",
    "doubleSpinBoxSpeechLimiterTriggerLevel",
    "spinBoxSpeechLimiterAttackTime",
    "doubleSpinBoxSpeechLimiterReductionLevel",
    "spinBoxSpeechLimiterReleaseTime",
    "pushButtonStoreTimeslots",
    "scrollAreaTimeslots",
    "pushButtonStoreBypasses",
    "scrollAreaBypasses",
    "spinBoxSetVolume",
    "pushButtonPause",
    "pushButtonLedTest",
    "pushButton",
    "listWidgetDebug2Events",
};

// Showing lets the window grow to the preferred height of its word-wrapped texts; the form's
// own 1000 x 761 holds everything, so it is restored for the checks and pictures.
bool ShowAtFormSize(QMainWindow& Window)
{
    // The window must be shown before waiting for exposure, and exposure before the resize, so
    // that the size set last is the one that stays.
    Window.show();
    // Returns false without resizing if the platform never exposes the window, and callers fail
    // through QVERIFY.
    if (!QTest::qWaitForWindowExposed(&Window))
        return false;
    // Brings the window back from whatever height showing gave it to the form's own 1000 x 761.
    Window.resize(1000, 761);
    // Delivers the pending resize and layout events before the size is read back.
    QCoreApplication::processEvents();
    // False when the window does not keep 1000 x 761, for example if its contents now demand more
    // height than 761. The pictures and fit checks would then not show the form as designed.
    return Window.size() == QSize(1000, 761);
}

// Brings a page to the front of its stack and of every stack around it.
void ShowPage(QWidget* pPage)
{
    // Climbs from the page to the top, and at each level where the parent is a QStackedWidget
    // makes the current widget the current page. For pageTimeslotNotSupported this selects it in
    // stackedWidgetTimeslot, then stackedWidgetConfigurationPagesTimeslotSettings in the
    // configuration stack, and so on upward.
    for (QWidget* pWidget = pPage; pWidget; pWidget = pWidget->parentWidget())
        if (auto* pStack = qobject_cast<QStackedWidget*>(pWidget->parentWidget()))
            pStack->setCurrentWidget(pWidget);
}

// Texts known to be narrower than their size hint at the form's 1000 px (knownCutTexts): the
// tab buttons, whose sheet asks for 100 px of contents in the 100-px tab bar, to which the style
// adds its margins; their captions have room all the same.
QStringList KnownCutTexts()
{
    // Object names, not texts: each fit check passes this list to CutTexts so that these widgets
    // are not reported.
    QStringList names;
    for (const char* name : g_TabButtons)
        names << QString::fromLatin1(name);
    return names;
}

// A limiter of the model whose values make the window's texts widest: negative tenths, the
// lock model's 120.0, two-digit ranges, a long installer name and an invalid bypass, whose
// editor says why. With the peak limiter and the limiter control: every page and group shown.
void PlugWidestLimiter(CWindowFixture& Fixture, uint8_t Model)
{
    // The lock model shows absolute levels, so some values differ for it, as the comments on the
    // descriptor values show.
    const bool lock = Model == CSimulatedLimiter::ZprLock;
    // The limiter must be plugged before Limiter() is used to change its state below.
    Fixture.PlugLimiter(Model);
    CSimulatedLimiter& limiter = Fixture.Limiter();
    limiter.SetFeatureBits(0x06);
    // Starts from the model's default descriptors, so only the three entries changed below differ
    // from what the model normally reports.
    std::vector<CSimulatedLimiter::Descriptor> descriptors =
        CSimulatedLimiter::DefaultDescriptors(Model);
    descriptors[6].value = int16_t(0x00C4); // output range -60 to 0 (lock: 60 to 120): "[60dB]"
    descriptors[8].value = -240; // "-24.0dB"
    descriptors[9].value = lock ? 0 : -100; // "120.0dB", "-10.0dB"
    // Written back as a whole list after the edits. Descriptors not changed above keep their
    // default values.
    limiter.SetDescriptors(descriptors);
    // The installer name is long enough to test whether labelUserdataUsername has room for a long
    // name.
    limiter.SetUserData({59, 23, 27, 9, 23, 2},
                        "Maximilian Wolfgang Schwarzenberg-Wittelsbach Jr.");
    limiter.SetBypass(0, {0, 12, 20, 12, 24, 0, 12, 10, 12, 24}); // starts after its end
}

// The live values at their widest, as the limiter's events bring them, and the PC clock.
void ShowWidestEvents(CMainWindowAccess& Access, uint8_t Model)
{
    const bool lock = Model == CSimulatedLimiter::ZprLock;
    Access.Event(0x3C, -240); // "-24.0dB"
    Access.Event(0x3D, lock ? 0 : -600); // "120.0dB", "-60.0dB"
    Access.Event(0x39, -600); // reduction "60dB"
    Access.Event(0x32, 2359);
    Access.Event(0x33, 1);
    Access.Event(0x11, 0x0202); // Wednesday, slot 3
    Access.Event(0x10, 9); // bypass "10"
    Access.Event(0x41, 1); // inverted lines
    Access.Event(0x42, 0x3FF);
    // Each id from 0xE0 to 0xEB gets -32768, the most negative 16-bit value. It has the most
    // digits and a minus sign, so the label it feeds is as wide as it can get.
    for (int id = 0xE0; id <= 0xEB; ++id)
        Access.Event(uint8_t(id), -32768);
    Access.Tick(CMainWindowAccess::Timer::Clock);
}

} // namespace

class TestMainWindowForm : public QObject
{
    Q_OBJECT

public:
    // T defaults to QObject. Find returns null both when no object has the name and when the
    // object is not a T, because qobject_cast yields null on a class mismatch.
    template <class T = QObject>
    T* Find(const QString& Name) const
    {
        // The window is not a child of itself, so findChild would never find "MainWindow". The
        // name is compared first, and const_cast is needed because Find is const while
        // qobject_cast wants a non-const pointer.
        if (Name == m_Window.objectName())
            return qobject_cast<T*>(const_cast<CProbeWindow*>(&m_Window));
        // Searches recursively and returns the first match. objectNames separately checks that
        // each listed name occurs only once.
        return m_Window.findChild<T*>(Name);
    }

private:
    // Built once by initTestCase and shared by the checks that only read the form. Checks that
    // switch pages or need untouched defaults create their own QMainWindow and Ui_MainWindow.
    CProbeWindow m_Window;
    // Holds pointers into m_Window's widget tree; the widgets themselves are owned by m_Window.
    Ui_MainWindow m_Ui;
    // Calls the probe recorded during setupUi, that is, slots the automatic connection let run
    // while the form was still being built.
    QStringList m_CallsDuringSetup;

private slots:
    // QtTest runs these private slots in declaration order, with initTestCase first. Later checks
    // on m_Window therefore see the state that earlier ones leave, such as the tab clicks of
    // tabButtons.
    void initTestCase();

    void objectNames_data();
    void objectNames();
    void formMembersAreTheWidgets();

    void windowSlots();
    void automaticSlots_data();
    void automaticSlots();
    void setupConnectsLastAndOnlyMissesTheUnnamedSlot();

    void tabButtons();
    void stacks_data();
    void stacks();
    void stateAtCreation();
    void peakLimiterGroupDisablesItsChildren();

    void spinBoxRanges_data();
    void spinBoxRanges();
    void limiterBoxesTakeTenths();

    void texts_data();
    void texts();
    void retranslateRestoresTexts();
    void firmwareWarningText();

    void layoutCells_data();
    void layoutCells();
    void windowGeometry();

    void buddies();
    void focusChain();
    void styleSheets();

    void resources_data();
    void resources();
    void iconsOnWindowAndButtons();

    void pictures();
    void textsFit_data();
    void textsFit();
    void knownCutTexts();
    void textsFitConnected_data();
    void textsFitConnected();
    void textsFitAfterActions_data();
    void textsFitAfterActions();
};

void TestMainWindowForm::initTestCase()
{
    // Registers the compiled-in resources named res. setupUi loads the window and button icons
    // from ":/" paths, and resources checks them by path, so this must come before both.
    Q_INIT_RESOURCE(res);
    platform::SetRealDevicesEnabled(false);
    // The program's font, not the offscreen platform's 12 pt: the window as its users see it.
    const QFont font = QApplication::font();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pointSize(), 8);
    // QFont keeps the requested family whether or not it exists. QFontInfo reports the family the
    // font database actually matched, and that must be one of the two accepted.
    QVERIFY2(QStringList({"Arial", "Liberation Sans"}).contains(QFontInfo(font).family()),
             qPrintable(QFontInfo(font).family()));
    // Installed only around setupUi, so g_SetupMessages holds exactly what building the form
    // logged. Restoring the previous handler gives the messages of later checks back to QtTest.
    QtMessageHandler previous = qInstallMessageHandler(CollectMessage);
    // uic's setupUi ends with QMetaObject::connectSlotsByName on the window. The probe's slots are
    // bound here, and any "No matching signal" warning is logged here.
    m_Ui.setupUi(&m_Window);
    qInstallMessageHandler(previous);
    // Kept for setupConnectsLastAndOnlyMissesTheUnnamedSlot. Calls is then emptied so that later
    // checks start from nothing.
    m_CallsDuringSetup = m_Window.Calls;
    m_Window.Calls.clear();
}

void TestMainWindowForm::objectNames_data()
{
    // One row per entry of g_Objects, tagged with the object's name. objectNames reads the name
    // back from the tag.
    QTest::addColumn<QString>("className");
    for (const SObjectClass& object : g_Objects)
        QTest::newRow(object.Name) << QString::fromLatin1(object.Class);
}

void TestMainWindowForm::objectNames()
{
    QFETCH(QString, className);
    // The data tag is the object name, since objectNames_data tagged each row with it.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QObject* pObject = Find(name);
    QVERIFY2(pObject, qPrintable(name + " is missing"));
    // inherits() accepts the class or any subclass. On failure the message names the class the
    // object actually has.
    QVERIFY2(pObject->inherits(className.toLatin1().constData()),
             qPrintable(name + " is a " + pObject->metaObject()->className()));
    // Exactly one object of each name: with two, findChild and the form's code could each reach a
    // different one. The window itself is not its own child, so it is skipped.
    if (name != m_Window.objectName())
        QCOMPARE(m_Window.findChildren<QObject*>(name).size(), 1);
}

void TestMainWindowForm::formMembersAreTheWidgets()
{
    // The window reaches everything through the form's members; the tree must agree with them.
    QCOMPARE(m_Window.centralWidget(), m_Ui.centralwidget);
    QCOMPARE(m_Window.statusBar(), m_Ui.statusbar);
    QCOMPARE(m_Ui.widgetFrontPanel->parentWidget(), m_Ui.centralwidget);
    QCOMPARE(m_Ui.scrollAreaTimeslots->widget(), m_Ui.scrollAreaWidgetTimeslots);
    QCOMPARE(m_Ui.scrollAreaBypasses->widget(), m_Ui.scrollAreaWidgetBypasses);
    QCOMPARE(m_Ui.widgetTimeslotsWidget->parentWidget(), m_Ui.scrollAreaWidgetTimeslots);
    QCOMPARE(m_Ui.scrollAreaWidgetBypasses->layout(), static_cast<QLayout*>(m_Ui.BypassesLayout));
    // The form adds no bypass editors to this grid; it starts empty.
    QCOMPARE(m_Ui.BypassesLayout->count(), 0);
    QCOMPARE(m_Ui.frameSoundLevelRange->layout(),
             static_cast<QLayout*>(m_Ui.gridLayoutOutputRange));
    QCOMPARE(m_Ui.frameThresholdRange->layout(),
             static_cast<QLayout*>(m_Ui.gridLayoutThresholdRange));
    QCOMPARE(m_Ui.frameLimiterOutput->layout(),
             static_cast<QLayout*>(m_Ui.gridLayoutLimiterOutput));
    QCOMPARE(m_Ui.frameLimiterThreshold->layout(),
             static_cast<QLayout*>(m_Ui.gridLayoutLimiterThreshold));
    // The two front-panel radio buttons exclude each other through their common parent.
    QCOMPARE(m_Ui.radioButtonLimiterEnableFrontPanel->parentWidget(),
             m_Ui.groupBoxLimiterFrontPanelControl);
    QCOMPARE(m_Ui.radioButtonLimiterDisableFrontPanel->parentWidget(),
             m_Ui.groupBoxLimiterFrontPanelControl);
    // The debug value labels belong to their page.
    for (QLabel* pLabel :
         {m_Ui.label_TIMESLOT_REDUCTION_DB, m_Ui.label_MOVRA_MIC_DETECT_ADC, m_Ui.label_17})
        QCOMPARE(pLabel->parentWidget(), m_Ui.stackedWidgetConfigurationPagesDEBUG);
}

void TestMainWindowForm::windowSlots()
{
    // The window's 38 private slots bound by name, none of them twice.
    QSet<QByteArray> names;
    // The table comes from MainWindow's meta-object, not the probe's, so these checks hold for the
    // real window.
    for (const SAutomaticSlot& slot : WindowSlots())
    {
        const QByteArray name = slot.Method.name();
        // An empty Sender would come from a name such as "on__clicked", and an empty Signal from a
        // trailing underscore. Neither could be bound by name.
        QVERIFY2(!slot.Sender.isEmpty() && !slot.Signal.isEmpty(), name.constData());
        // automaticSlots can pass at most one argument, chosen from the first parameter type, so
        // no slot may take two.
        QVERIFY2(slot.Method.parameterCount() <= 1, name.constData());
        // Connection by name finds private slots as well. Requiring private keeps them out of
        // reach of other classes.
        QCOMPARE(slot.Method.access(), QMetaMethod::Private);
        names.insert(name);
    }
    // 38 slots, as many as CProbeWindow declares. Adding or removing a slot in the window requires
    // the same change in the probe.
    QCOMPARE(WindowSlots().size(), 38);
    // A QSet drops repeats, so a smaller set would mean two overloads under one name, which
    // connection by name could not tell apart.
    QCOMPARE(names.size(), WindowSlots().size());
    // The probe that notes the calls stands in for the window slot for slot, in its order.
    QCOMPARE(Signatures(AutomaticSlots(CProbeWindow::staticMetaObject)), Signatures(WindowSlots()));
}

void TestMainWindowForm::automaticSlots_data()
{
    // Object name of the widget whose signal is emitted.
    QTest::addColumn<QString>("sender");
    // Signal name passed to invokeMethod, taken from the slot name after its last underscore.
    QTest::addColumn<QByteArray>("signal");
    // First parameter type name, such as "int", "double" or "bool". value(0) yields an empty array
    // for a slot without parameters, which selects the argument-less emission.
    QTest::addColumn<QString>("argument");
    // Every slot with a widget of its name; the other is checked with the set-up messages.
    for (const SAutomaticSlot& slot : WindowSlots())
        if (Find(slot.Sender))
            QTest::newRow(slot.Method.name().constData())
                << slot.Sender << slot.Signal
                << QString::fromLatin1(slot.Method.parameterTypes().value(0));
}

// Runs against m_Window, whose probe slots the automatic connection bound in initTestCase.
void TestMainWindowForm::automaticSlots()
{
    // Emitting the widget's signal must reach exactly the window slot named after it.
    QFETCH(QString, sender);
    QFETCH(QByteArray, signal);
    QFETCH(QString, argument);
    QObject* pSender = Find(sender);
    QVERIFY(pSender);
    // Emptied so that only the slots reached by this one emission are compared.
    m_Window.Calls.clear();
    // Any value of the right type works: the probe notes only that its slot ran, not the argument.
    int intValue = 7;
    double doubleValue = 7.5;
    bool boolValue = true;
    bool invoked = false;
    // Picks the invocation by parameter type name so that the argument given matches the signal's
    // own parameter.
    if (argument.isEmpty())
        invoked = QMetaObject::invokeMethod(pSender, signal.constData(), Qt::DirectConnection);
    else if (argument == "int")
        invoked = QMetaObject::invokeMethod(pSender, signal.constData(), Qt::DirectConnection,
                                            Q_ARG(int, intValue));
    else if (argument == "double")
        invoked = QMetaObject::invokeMethod(pSender, signal.constData(), Qt::DirectConnection,
                                            Q_ARG(double, doubleValue));
    else if (argument == "bool")
        invoked = QMetaObject::invokeMethod(pSender, signal.constData(), Qt::DirectConnection,
                                            Q_ARG(bool, boolValue));
    else
        QFAIL(qPrintable("no value of type " + argument));
    // invokeMethod returns false when the sender has no signal of that name taking that argument.
    // The slot then names a signal its widget lacks.
    QVERIFY(invoked);
    // Exactly one entry, the slot named in the tag. A second connection to the same signal, or the
    // same slot bound twice, would add entries and fail.
    QCOMPARE(m_Window.Calls, QStringList{QString::fromLatin1(QTest::currentDataTag())});
}

void TestMainWindowForm::setupConnectsLastAndOnlyMissesTheUnnamedSlot()
{
    // Values, items and checks set while building would have reached the slots had they been
    // connected earlier: the connection by name is the last step.
    QVERIFY2(m_CallsDuringSetup.isEmpty(), qPrintable(m_CallsDuringSetup.join(", ")));
    // The only slot without a widget of its name is the store button "_2", which no form has;
    // the connection by name says so once.
    QStringList unmatched;
    // Built in the same order as the slots, matching the order in which the connection by name
    // warned during setup.
    QStringList messages;
    // The expected list is built from MainWindow's table while the warnings came from the probe.
    // windowSlots shows the two tables are equal, so names and order agree.
    for (const SAutomaticSlot& slot : WindowSlots())
        if (!Find(slot.Sender))
        {
            unmatched << slot.Sender;
            // The exact warning text connectSlotsByName logs for a slot without a sender. The
            // whole list is compared, so any other setup message also fails.
            messages << "QMetaObject::connectSlotsByName: No matching signal for "
                            + slot.Method.methodSignature();
        }
    // Only the store button's "_2" twin is unmatched. Every other slot must have a widget of its
    // name.
    QCOMPARE(unmatched, QStringList{"pushButtonStoreTimeslots_2"});
    QCOMPARE(g_SetupMessages, messages);
}

void TestMainWindowForm::tabButtons()
{
    // Exactly seven tool buttons in the tab bar, matching g_TabButtons.
    QCOMPARE(m_Ui.frameTabBar->findChildren<QToolButton*>().size(), 7);
    m_Ui.pushButtonSyncTime->setFocus();
    for (const char* clicked : g_TabButtons)
    {
        auto* pButton = Find<QToolButton>(clicked);
        QVERIFY(pButton);
        QCOMPARE(pButton->focusPolicy(), Qt::NoFocus);
        QVERIFY(pButton->isCheckable());
        QVERIFY(pButton->autoExclusive());
        QCOMPARE(pButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(pButton->iconSize(), QSize(50, 50));
        QCOMPARE(pButton->parentWidget(), m_Ui.frameTabBar);
        // autoExclusive makes the buttons in one parent behave as a group: checking this one
        // unchecks whichever was checked before.
        QTest::mouseClick(pButton, Qt::LeftButton);
        for (const char* other : g_TabButtons)
            QCOMPARE(Find<QToolButton>(other)->isChecked(), qstrcmp(other, clicked) == 0);
        // With Qt::NoFocus the click does not take focus from the widget that had it.
        QVERIFY(!pButton->hasFocus());
    }
    // A second click on the checked button leaves it checked: one tab is always selected.
    QTest::mouseClick(m_Ui.toolButtonTabWelcome, Qt::LeftButton);
    // A checked button in an auto-exclusive group cannot be unchecked by clicking it, so the
    // second click leaves it checked.
    QTest::mouseClick(m_Ui.toolButtonTabWelcome, Qt::LeftButton);
    QVERIFY(m_Ui.toolButtonTabWelcome->isChecked());
    // Clicking did not create or remove buttons.
    QCOMPARE(m_Ui.frameTabBar->findChildren<QToolButton*>().size(), 7);
}

void TestMainWindowForm::stacks_data()
{
    // Expected object names of the stack's pages in index order. Each row's tag is the stack's
    // name.
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("stackedWidgetMain") << QStringList{"pageMain", "pageWarningV40"};
    // Taken from g_ConfigurationPages, so that table's order is the one checked against the stack.
    QStringList configuration;
    for (const SPage& page : g_ConfigurationPages)
        configuration << page.Page;
    QTest::newRow("stackedWidgetConfigurationPages") << configuration;
    QTest::newRow("stackedWidgetSettings")
        << QStringList{"pageZpr3Settings", "pageZpr3SettingsNotSupported"};
    QTest::newRow("stackedWidgetTimeslot")
        << QStringList{"pageTimeslot", "pageTimeslotNotSupported", "pageTimeslotBeingRetrieved"};
    QTest::newRow("stackedWidgetBypass")
        << QStringList{"pageBypass", "pageBypassNotSupported", "pageBypassBeingRetrieved"};
}

void TestMainWindowForm::stacks()
{
    QFETCH(QStringList, pages);
    // A fresh form: other tests switch pages.
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    // The data tag names the stack to examine.
    auto* pStack = window.findChild<QStackedWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(pStack);
    // Equal counts rule out extra pages beyond those listed.
    QCOMPARE(pStack->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(pStack->widget(i)->objectName(), pages[i]);
    // Every stack starts on its first page, the being-read pages included.
    QCOMPARE(pStack->currentIndex(), 0);
}

void TestMainWindowForm::stateAtCreation()
{
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);

    // Exactly these are disabled by the form itself.
    QStringList disabled;
    // Qt::WA_ForceDisabled is set only on a widget disabled by itself, not on one disabled through
    // a disabled parent. The list therefore holds just the widgets the form disables directly.
    for (QWidget* pWidget : window.findChildren<QWidget*>())
        if (pWidget->testAttribute(Qt::WA_ForceDisabled))
            disabled << pWidget->objectName();
    // Sorted on both sides, so the order findChildren returns does not matter.
    disabled.sort();
    // The unlock button and the six level boxes of the limiter settings page.
    QStringList expectedDisabled{"pushButtonUnlock",
                                 "spinBoxOutputRangeMin",
                                 "spinBoxOutputRangeMax",
                                 "spinBoxThresholdRangeMin",
                                 "spinBoxThresholdRangeMax",
                                 "doubleSpinBoxLimiterOutput",
                                 "doubleSpinBoxLimiterThreshold"};
    expectedDisabled.sort();
    QCOMPARE(disabled, expectedDisabled);

    // Checked at start: the Welcome tab and the peak limiter; every other button is up.
    QStringList checked;
    // Includes check boxes, radio buttons and push buttons, as all derive from QAbstractButton.
    for (QAbstractButton* pButton : window.findChildren<QAbstractButton*>())
        if (pButton->isChecked())
            checked << pButton->objectName();
    checked.sort();
    // Neither front-panel radio button nor any check box starts checked. The group box is not a
    // QAbstractButton and is checked separately below.
    QCOMPARE(checked, QStringList{"toolButtonTabWelcome"});
    QVERIFY(ui.groupBoxPeakLimiterSettings->isCheckable());
    QVERIFY(ui.groupBoxPeakLimiterSettings->isChecked());
    QVERIFY(ui.pushButtonPause->isCheckable());

    // Nothing is hidden by the form (only the stacks keep their other pages out of view).
    for (const SObjectClass& object : g_Objects)
    {
        auto* pWidget = window.findChild<QWidget*>(QString::fromLatin1(object.Name));
        // Skips names that are no widget (layouts), "MainWindow" itself (not its own child), and
        // direct pages of a stack, which QStackedWidget hides while they are not current.
        if (!pWidget || qobject_cast<QStackedWidget*>(pWidget->parentWidget()))
            continue;
        // isHidden is true only for widgets hidden explicitly, so this finds widgets the form
        // itself hides.
        QVERIFY2(!pWidget->isHidden(), object.Name);
    }

    // Two weighting filters, with the first selected.
    QCOMPARE(ui.comboBoxWeightFilter->count(), 2);
    QCOMPARE(ui.comboBoxWeightFilter->currentIndex(), 0);
    // The event list and the debug text start empty.
    QCOMPARE(ui.listWidgetDebug2Events->count(), 0);
    QVERIFY(ui.plainTextEditDEBUG->toPlainText().isEmpty());
    QVERIFY(ui.statusbar->currentMessage().isEmpty());
}

void TestMainWindowForm::peakLimiterGroupDisablesItsChildren()
{
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    // The six peak-limiter boxes plus two labels inside the group, label_54 at the top and
    // label_50 at the bottom.
    const QList<QWidget*> inside{ui.doubleSpinBoxSpeechLimiterThresholdOffset,
                                 ui.doubleSpinBoxSpeechLimiterTriggerLevel,
                                 ui.spinBoxSpeechLimiterAttackTime,
                                 ui.doubleSpinBoxSpeechLimiterReductionLevel,
                                 ui.spinBoxSpeechLimiterReleaseTime,
                                 ui.spinBoxSpeechLimiterLinearShrinkPerMinute,
                                 ui.label_54,
                                 ui.label_50};
    for (QWidget* pWidget : inside)
        QVERIFY(pWidget->isEnabled());
    // Unchecking a checkable QGroupBox disables every child widget.
    ui.groupBoxPeakLimiterSettings->setChecked(false);
    for (QWidget* pWidget : inside)
        QVERIFY2(!pWidget->isEnabled(), qPrintable(pWidget->objectName()));
    // The store button sits outside the group, in gridLayout_9 above it, so it stays enabled while
    // the group is off.
    QVERIFY(ui.pushButtonStorePeakLimiterSettings->isEnabled());
    // Checking the group again enables the children once more.
    ui.groupBoxPeakLimiterSettings->setChecked(true);
    for (QWidget* pWidget : inside)
        QVERIFY(pWidget->isEnabled());
}

void TestMainWindowForm::spinBoxRanges_data()
{
    // Double columns carry both kinds of box: integer boxes convert the values with int().
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    // Expected value at creation.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals"); // -1: an integer box

    // 10 to 30 seconds, starting at 10.
    QTest::newRow("spinBoxSanctionTime") << 10.0 << 30.0 << 10.0 << -1;
    QTest::newRow("spinBoxSanctionResetTime") << 10.0 << 60.0 << 10.0 << -1;
    QTest::newRow("spinBoxSetVolume") << -2000.0 << 0.0 << 0.0 << -1;
    QTest::newRow("spinBoxSpeechLimiterLinearShrinkPerMinute") << 1.0 << 1000.0 << 120.0 << -1;
    // The peak-limiter levels travel as one byte of tenths, the times as 15 bits (bit 15 of
    // the release time is the enable flag): no value the boxes accept can wrap.
    QTest::newRow("doubleSpinBoxSpeechLimiterThresholdOffset") << 0.0 << 25.5 << 0.0 << 1;
    // 25.5 is 255 tenths, the largest value one byte holds; 25.6 would need 256.
    QTest::newRow("doubleSpinBoxSpeechLimiterTriggerLevel") << 0.0 << 25.5 << 0.0 << 1;
    QTest::newRow("doubleSpinBoxSpeechLimiterReductionLevel") << 0.0 << 25.5 << 0.0 << 1;
    // 32767 is 0x7FFF, the largest value that fits in 15 bits.
    QTest::newRow("spinBoxSpeechLimiterAttackTime") << 0.0 << 32767.0 << 0.0 << -1;
    QTest::newRow("spinBoxSpeechLimiterReleaseTime") << 0.0 << 32767.0 << 0.0 << -1;
    // The window sets these ranges; the form leaves the toolkit's defaults.
    QTest::newRow("spinBoxOutputRangeMin") << 0.0 << 99.0 << 0.0 << -1;
    QTest::newRow("spinBoxOutputRangeMax") << 0.0 << 99.0 << 0.0 << -1;
    QTest::newRow("spinBoxThresholdRangeMin") << 0.0 << 99.0 << 0.0 << -1;
    QTest::newRow("spinBoxThresholdRangeMax") << 0.0 << 99.0 << 0.0 << -1;
    // 99.99 shown with one decimal: the toolkit rounds the default maximum to 100.0.
    QTest::newRow("doubleSpinBoxLimiterOutput") << 0.0 << 100.0 << 0.0 << 1;
    QTest::newRow("doubleSpinBoxLimiterThreshold") << 0.0 << 100.0 << 0.0 << 1;
}

void TestMainWindowForm::spinBoxRanges()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Negative decimals select the QSpinBox branch, otherwise the QDoubleSpinBox branch with that
    // many decimals.
    if (decimals < 0)
    {
        auto* pBox = window.findChild<QSpinBox*>(name);
        QVERIFY(pBox);
        QCOMPARE(pBox->minimum(), int(minimum));
        QCOMPARE(pBox->maximum(), int(maximum));
        QCOMPARE(pBox->value(), int(value));
        QCOMPARE(pBox->singleStep(), 1);
        // setValue clamps out-of-range values: maximum + 1 reads back as the maximum, which proves
        // the bound is enforced and not just reported.
        pBox->setValue(int(maximum) + 1);
        QCOMPARE(pBox->value(), int(maximum));
        // The same clamping at the lower end: for spinBoxSetVolume, -2001 reads back as -2000.
        pBox->setValue(int(minimum) - 1);
        QCOMPARE(pBox->value(), int(minimum));
    }
    else
    {
        auto* pBox = window.findChild<QDoubleSpinBox*>(name);
        QVERIFY(pBox);
        QCOMPARE(pBox->decimals(), decimals);
        QCOMPARE(pBox->minimum(), minimum);
        QCOMPARE(pBox->maximum(), maximum);
        QCOMPARE(pBox->value(), value);
        // Values above the maximum are clamped. For the peak-limiter levels 25.6 reads back as
        // 25.5, one byte of tenths.
        pBox->setValue(maximum + 0.1);
        QCOMPARE(pBox->value(), maximum);
    }
}

void TestMainWindowForm::limiterBoxesTakeTenths()
{
    // The window shows the limiter's tenths in these two boxes and steps them by a tenth.
    for (QDoubleSpinBox* pBox :
         {m_Ui.doubleSpinBoxLimiterOutput, m_Ui.doubleSpinBoxLimiterThreshold})
    {
        // One tenth per step, matching the limiter's resolution.
        QCOMPARE(pBox->singleStep(), 0.1);
        // Gives the box room for values such as "-60.0".
        QVERIFY(pBox->minimumWidth() >= 60);
        // Needed before setting a negative value: the form's 0 to 100 range would clamp -9.24 to
        // 0.
        pBox->setRange(-60.0, 0.0);
        // With one decimal, QDoubleSpinBox rounds -9.24 to -9.2, the same form the level label
        // shows.
        pBox->setValue(-9.24);
        QCOMPARE(pBox->text(), QStringLiteral("-9.2")); // one decimal, as the label shows it
    }
    // The peak-limiter top value, sent as tenths, is the largest byte.
    QCOMPARE(qRound(m_Ui.doubleSpinBoxSpeechLimiterTriggerLevel->maximum() * 10), 255);
    // 32767 & 0x8000 is 0. Bit 15, the enable flag sent with the release time, can never be set by
    // a value the box accepts.
    QCOMPARE(m_Ui.spinBoxSpeechLimiterReleaseTime->maximum() & 0x8000, 0);
}

void TestMainWindowForm::texts_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");

    // Shared by labelLimiterWarning and labelSpeechLimiterWarning, which must read the same.
    const char* const warning =
        "You modified a setting. Changes are not saved until you click \"Store settings\".";
    // Object name, property read through QObject::property, and expected text. "&" before a letter
    // marks a mnemonic, and "&&" shows a single ampersand.
    const struct
    {
        const char* Object;
        const char* Property;
        const char* Text;
    } rows[] = {
        {"MainWindow", "windowTitle", "MOVRA Limiter configuration - v2.1"},
        {"toolButtonTabWelcome", "text", "Welcome"},
        {"toolButtonTabLimiterSettings", "text", "Limiter\nsettings"},
        {"toolButtonTabPeakLimiterSettings", "text", "Peak limiter\nsettings"},
        {"toolButtonTabTimeslotSettings", "text", "Timeslot\nsettings"},
        {"toolButtonTabBypassCalender", "text", "Bypass\ncalender"},
        {"toolButtonTabDEBUG", "text", "DEBUG"},
        {"toolButtonTabDEBUG2", "text", "DEBUG2"},
        {"label_30", "text", "This Limiter was last configured on:"},
        {"labelUserdataTimestamp", "text", "-- time + date --"},
        {"label_31", "text", "by certified installer:"},
        {"labelUserdataUsername", "text", "-- name --"},
        {"label_12", "text",
         "Dear user,\n\nWith this configuration tool you can browse the current Limiter "
         "settings.\n\n"
         "However, the Limiter will remember who 'unlocked' the Limiter in order to apply changes "
         "once you hit "
         "the unlock button below."},
        {"pushButtonUnlock", "text", "&Unlock the limiter in order to modify settings"},
        {"labelLimiterWarning", "text", warning},
        {"pushButtonStoreLimiterSettings", "text", "&Store limiter settings"},
        {"groupBoxLimiterSystemTime", "title", "Local system time"},
        {"label_11", "text", "Current time:"},
        {"labelCurrentSystemTime", "text", "--current time --"},
        {"label_29", "text", "Current date:"},
        {"labelCurrentSystemDate", "text", "--current date --"},
        {"pushButtonSyncTime", "text", "S&ynchronize limiter with time && date"},
        {"checkBoxAutoAdjustForDST", "text", "&Automatic update for Daylight Saving Time"},
        {"groupBoxLimiterFrontPanelControl", "title", "Front panel control"},
        {"radioButtonLimiterEnableFrontPanel", "text", "Enable front panel"},
        {"radioButtonLimiterDisableFrontPanel", "text", "Disable front panel"},
        {"groupBoxRangeAdjust", "title", "Range adjusts"},
        {"groupBoxLimiterControl", "title", "Limiter control"},
        {"labelCurrentOutputDB", "text", "--dB"},
        {"labelOutputRange", "text", "[--dB]"},
        {"label_41", "text", "Sound level range"},
        {"labelCurrentThresholdDB", "text", "--dB"},
        {"labelThresholdRange", "text", "[--dB]"},
        {"label_39", "text", "Threshold range"},
        {"checkBoxEnableRangeAdjustControls", "text", "< Enable"},
        {"labelCurrentLimiterOutputDB", "text", "--dB"},
        {"label_52", "text", "Sound level"},
        {"labelCurrentLimiterThresholdDB", "text", "--dB"},
        {"label_53", "text", "Threshold"},
        {"checkBoxEnableLimiterAdjustControls", "text", "< Enable"},
        {"label_56", "text", "Switches:"},
        {"checkBoxLimiterMic", "text", "Mic on/off"},
        {"checkBoxLimiterBypass", "text", "Bypass"},
        {"groupBoxLimiterLiveMusic", "title", "LIVE music mode"},
        {"label_13", "text", "Sanction &time"},
        {"label_14", "text", "Seconds"},
        {"label_16", "text", "Sanction &reset time"},
        {"label_15", "text", "Seconds"},
        {"groupBoxLimiterAcquisition", "title", "Audio acquisition"},
        {"label_10", "text", "Microphone weight &filter:"},
        {"groupBoxSaveRestore", "title", "Save && restore limiter configuration"},
        {"pushButtonImportFromFile", "text", "Open"},
        {"pushButtonExportToFile", "text", "Save"},
        {"pushButtonStorePeakLimiterSettings", "text", "&Store peak limiter settings"},
        {"groupBoxPeakLimiterSettings", "title", "Peak limiter settings"},
        {"label_54", "text", "Threshold offset:"},
        {"label_55", "text", "dB"},
        {"label_40", "text", "Trigger level:"},
        {"label_47", "text", "dB"},
        {"label_49", "text", "Attack time:"},
        {"label_48", "text", "ms"},
        {"label_42", "text", "Overshoot sanction:"},
        {"label_45", "text", "dB"},
        {"label_43", "text", "Release time:"},
        {"label_44", "text", "ms"},
        {"label_51", "text", "TEST!!!  Recovery:"},
        {"label_50", "text", "in dB per minute. (default: 120dB/min == 20dB per 10sec)"},
        {"labelSpeechLimiterWarning", "text", warning},
        {"labelTimeslotNotSupported", "text", "Timeslots are not supported by this Limiter model."},
        {"labelTimeslotBeingRetrieved", "text",
         "Timeslot data is currently being read from the Limiter..."},
        {"label_27", "text", "Current Timeslot:"},
        {"labelCurrentTimeslot", "text", "-- ts --"},
        {"labelCurrentTimeslot", "toolTip", ""},
        {"pushButtonStoreTimeslots", "text", "&Store timeslot settings"},
        {"labelBypassNotSupported", "text", "Bypasses are not supported by this Limiter model."},
        {"labelBypassBeingRetrieved", "text",
         "Bypass data is currently being read from the Limiter..."},
        {"label_28", "text", "Current Bypass:"},
        {"labelCurrentBypass", "text", "-- bp --"},
        {"pushButtonStoreBypasses", "text", "&Store bypass settings"},
        {"label_38", "text", "SetVolume"},
        {"pushButtonPause", "text", "PAUSE"},
        {"pushButtonLedTest", "text", "LED TEST"},
        {"label_17", "text", "TIMESLOT_REDUCTION_DB"},
        {"label_18", "text", "THRESHOLD_DB"},
        {"label_19", "text", "OUTPUTLEVEL_DB"},
        {"label_36", "text", "EXTERNALATTENUATION_DB"},
        {"label_20", "text", "LEFT_PEAK_DB"},
        {"label_21", "text", "RIGHT_PEAK_DB"},
        {"label_22", "text", "AVERAGE_PEAK_DB"},
        {"label_23", "text", "FAST_PEAK_DB"},
        {"label_24", "text", "OVERSHOOT_DB"},
        {"label_25", "text", "REDUCTION_DB"},
        {"label_46", "text", "TOTALREDUCTION_DB"},
        {"label_26", "text", "MIC_AVERAGE_PEAK"},
        {"label_37", "text", "MIC_DETECT_ADC"},
        {"label_TIMESLOT_REDUCTION_DB", "text", "TextLabel"},
        {"label_MOVRA_MIC_DETECT_ADC", "text", "TextLabel"},
        {"pushButton", "text", "Clear event list"},
    };
    // Tags are "object.property", such as "label_13.text". labelCurrentTimeslot appears twice,
    // once for text and once for toolTip, so every tag stays distinct.
    for (const auto& row : rows)
        QTest::addRow("%s.%s", row.Object, row.Property)
            << QString::fromLatin1(row.Object) << QByteArray(row.Property)
            << QString::fromUtf8(row.Text);
}

void TestMainWindowForm::texts()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QString, text);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    // Looked up by name like the other objects, except the window, which is not its own child.
    QObject* pObject = object == "MainWindow" ? &window : window.findChild<QObject*>(object);
    QVERIFY(pObject);
    // QObject::property reads windowTitle, title, text or toolTip alike. An empty tooltip converts
    // to an empty string, which must equal "".
    QCOMPARE(pObject->property(property.constData()).toString(), text);
}

void TestMainWindowForm::retranslateRestoresTexts()
{
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    // Every debug value label reads the same placeholder until the window writes a value.
    const QList<QLabel*> values = ui.stackedWidgetConfigurationPagesDEBUG->findChildren<QLabel*>(
        QRegularExpression("^label_[A-Z]"));
    // Thirteen value labels, one per caption on the DEBUG page.
    QCOMPARE(values.size(), 13);
    for (QLabel* pLabel : values)
        QCOMPARE(pLabel->text(), QStringLiteral("TextLabel"));

    // Texts are changed the way the window changes them at run time, to see which of them
    // retranslateUi puts back.
    ui.pushButtonStoreLimiterSettings->setText("&Store settings");
    ui.labelUserdataUsername->setText(QString());
    ui.labelCurrentLimiterOutputDB->setText("-12.5dB");
    ui.comboBoxWeightFilter->setCurrentIndex(1);
    // Rewrites every text the form sets, including placeholders the window has since overwritten.
    ui.retranslateUi(&window);
    QCOMPARE(ui.pushButtonStoreLimiterSettings->text(), QStringLiteral("&Store limiter settings"));
    QCOMPARE(ui.labelUserdataUsername->text(), QStringLiteral("-- name --"));
    QCOMPARE(ui.labelCurrentLimiterOutputDB->text(), QStringLiteral("--dB"));
    QCOMPARE(ui.comboBoxWeightFilter->count(), 2);
    // The item texts are reset as well as the labels.
    QCOMPARE(ui.comboBoxWeightFilter->itemText(0), QStringLiteral("A"));
    QCOMPARE(ui.comboBoxWeightFilter->itemText(1), QStringLiteral("C"));
    // Qt 5's uic renames the items in place instead of refilling the list, so the choice stays.
    QCOMPARE(ui.comboBoxWeightFilter->currentIndex(), 1);
}

void TestMainWindowForm::firmwareWarningText()
{
    QLabel* pLabel = m_Ui.labelWarningTextV40;
    // The long warning must wrap to stay within its frame.
    QVERIFY(pLabel->wordWrap());
    // Links in the text open in the system's handler on click.
    QVERIFY(pLabel->openExternalLinks());
    QVERIFY(pLabel->minimumHeight() >= 180);
    const QString html = pLabel->text();
    // The label shows its text as rich text only if this heuristic accepts it. Otherwise the
    // markup would appear as literal tags.
    QVERIFY(Qt::mightBeRichText(html));
    QTextDocument document;
    // QTextDocument parses the HTML so that the plain text and character formats can be checked.
    document.setHtml(html);
    const QString plain = document.toPlainText();
    QVERIFY(plain.startsWith("Dear user,"));
    QVERIFY(plain.contains("There is a critical firmware update required for this Limiter! "));
    // Only placeholder contact details: reserved example domain, no real number.
    QVERIFY(html.contains("mailto:service@example.com"));
    QVERIFY(html.contains("https://www.example.com"));
    // The word "critical" appears in bold.
    QVERIFY(html.contains("font-weight:600;\">critical</span>"));
    // Every paragraph in 12 pt.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().fontPointSize(), 12.0);
}

void TestMainWindowForm::layoutCells_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("widget");
    // Packed into a QRect with x as column, y as row, width as column span and height as row span.
    QTest::addColumn<QRect>("cell"); // column, row, column span, row span

    const struct
    {
        const char* Layout;
        const char* Widget;
        int Row, Column, RowSpan, ColumnSpan;
    } rows[] = {
        {"gridLayout", "widgetFrontPanel", 0, 0, 1, 1},
        {"gridLayout", "stackedWidgetMain", 1, 0, 1, 1},
        {"gridLayout_2", "frameCurrentUserdata", 1, 1, 1, 1},
        {"gridLayout_2", "frameWelcomeText", 2, 1, 1, 1},
        {"gridLayout_2", "pushButtonUnlock", 3, 1, 1, 1},
        {"gridLayout_3", "labelUserdataTimestamp", 0, 1, 1, 1},
        {"gridLayout_3", "labelUserdataUsername", 1, 1, 1, 1},
        {"gridLayout_5", "labelLimiterWarning", 0, 1, 1, 1},
        {"gridLayout_5", "pushButtonStoreLimiterSettings", 0, 2, 1, 1},
        {"gridLayout_5", "groupBoxLimiterSystemTime", 1, 0, 1, 3},
        {"gridLayout_5", "groupBoxLimiterFrontPanelControl", 3, 0, 1, 3},
        {"gridLayout_5", "stackedWidgetSettings", 5, 0, 1, 3},
        {"gridLayout_5", "groupBoxSaveRestore", 7, 0, 1, 3},
        {"gridLayout_6", "labelCurrentSystemTime", 0, 1, 1, 1},
        {"gridLayout_6", "labelCurrentSystemDate", 1, 1, 1, 1},
        {"gridLayout_6", "pushButtonSyncTime", 3, 0, 1, 2},
        {"gridLayout_6", "checkBoxAutoAdjustForDST", 3, 3, 1, 1},
        {"gridLayout_7", "groupBoxRangeAdjust", 1, 0, 1, 1},
        {"gridLayout_7", "groupBoxLimiterControl", 1, 1, 1, 1},
        // The window lays a dial over rows 0 to 2 and columns 0 to 2 of each of these four.
        {"gridLayoutOutputRange", "labelCurrentOutputDB", 0, 2, 1, 1},
        {"gridLayoutOutputRange", "labelOutputRange", 1, 1, 1, 1},
        {"gridLayoutOutputRange", "spinBoxOutputRangeMin", 3, 0, 1, 1},
        {"gridLayoutOutputRange", "spinBoxOutputRangeMax", 3, 2, 1, 1},
        {"gridLayoutOutputRange", "label_41", 4, 0, 1, 3},
        {"gridLayoutThresholdRange", "labelCurrentThresholdDB", 0, 2, 1, 1},
        {"gridLayoutThresholdRange", "labelThresholdRange", 1, 1, 1, 1},
        {"gridLayoutThresholdRange", "spinBoxThresholdRangeMin", 3, 0, 1, 1},
        {"gridLayoutThresholdRange", "spinBoxThresholdRangeMax", 3, 2, 1, 1},
        {"gridLayoutThresholdRange", "label_39", 4, 0, 1, 3},
        {"gridLayoutLimiterOutput", "labelCurrentLimiterOutputDB", 0, 2, 1, 1},
        {"gridLayoutLimiterOutput", "label_52", 4, 0, 1, 3},
        {"gridLayoutLimiterThreshold", "labelCurrentLimiterThresholdDB", 0, 2, 1, 1},
        {"gridLayoutLimiterThreshold", "label_53", 4, 0, 1, 3},
        {"gridLayout_8", "spinBoxSanctionTime", 0, 1, 1, 1},
        {"gridLayout_8", "spinBoxSanctionResetTime", 1, 1, 1, 1},
        {"gridLayout_9", "pushButtonStorePeakLimiterSettings", 0, 2, 1, 1},
        {"gridLayout_9", "groupBoxPeakLimiterSettings", 1, 0, 1, 3},
        {"gridLayout_10", "doubleSpinBoxSpeechLimiterThresholdOffset", 0, 2, 1, 1},
        {"gridLayout_10", "doubleSpinBoxSpeechLimiterTriggerLevel", 1, 2, 1, 1},
        {"gridLayout_10", "spinBoxSpeechLimiterAttackTime", 2, 2, 1, 1},
        {"gridLayout_10", "labelSpeechLimiterWarning", 2, 5, 2, 1},
        {"gridLayout_10", "doubleSpinBoxSpeechLimiterReductionLevel", 3, 2, 1, 1},
        {"gridLayout_10", "spinBoxSpeechLimiterReleaseTime", 5, 2, 1, 1},
        {"gridLayout_10", "spinBoxSpeechLimiterLinearShrinkPerMinute", 7, 2, 1, 1},
        {"gridLayout_10", "label_50", 7, 3, 1, 4},
        {"gridLayout_12", "labelCurrentTimeslot", 0, 1, 1, 1},
        {"gridLayout_12", "pushButtonStoreTimeslots", 0, 3, 1, 1},
        {"gridLayout_12", "scrollAreaTimeslots", 1, 0, 1, 4},
        {"gridLayout_16", "labelCurrentBypass", 0, 1, 1, 1},
        {"gridLayout_16", "pushButtonStoreBypasses", 0, 3, 1, 1},
        {"gridLayout_16", "scrollAreaBypasses", 1, 0, 1, 4},
        {"gridLayout_19", "widgetPlot", 0, 1, 1, 1},
        {"gridLayout_19", "plainTextEditDEBUG", 0, 2, 2, 1},
        {"gridLayout_20", "label_TIMESLOT_REDUCTION_DB", 0, 1, 1, 1},
        {"gridLayout_20", "label_LEFT_PEAK", 4, 1, 1, 1},
        {"gridLayout_20", "label_MOVRA_MIC_DETECT_ADC", 12, 1, 1, 1},
        {"gridLayout_21", "listWidgetDebug2Events", 0, 0, 1, 2},
        {"gridLayout_21", "pushButton", 1, 1, 1, 1},
        {"gridLayout_22", "frameWarningTextV40", 1, 1, 1, 1},
    };
    // Tags are widget names, each listed once in the table. labelSpeechLimiterWarning at row 2,
    // column 5, two rows high, becomes QRect(5, 2, 1, 2).
    for (const auto& row : rows)
        QTest::addRow("%s", row.Widget)
            << QString::fromLatin1(row.Layout) << QString::fromLatin1(row.Widget)
            << QRect(row.Column, row.Row, row.ColumnSpan, row.RowSpan);
}

void TestMainWindowForm::layoutCells()
{
    QFETCH(QString, layout);
    QFETCH(QString, widget);
    QFETCH(QRect, cell);
    auto* pGrid = Find<QGridLayout>(layout);
    auto* pWidget = Find<QWidget>(widget);
    QVERIFY(pGrid);
    QVERIFY(pWidget);
    // -1 when the widget is not a direct item of this grid, including when it sits in a layout
    // nested inside it.
    const int index = pGrid->indexOf(pWidget);
    QVERIFY2(index >= 0, qPrintable(widget + " is not in " + layout));
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    // Spans start at 0 and are filled in by getItemPosition; a widget covering one cell reports 1
    // and 1.
    pGrid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    // Packed the same way as the expected cell, so a swapped row and column fails.
    QCOMPARE(QRect(column, row, columnSpan, rowSpan), cell);
}

void TestMainWindowForm::windowGeometry()
{
    QCOMPARE(m_Window.objectName(), QStringLiteral("MainWindow"));
    // A minimum width of 1000 and no minimum height.
    QCOMPARE(m_Window.minimumSize(), QSize(1000, 0));
    // Row 1, holding stackedWidgetMain, takes the spare height. Row 0, with the front panel, keeps
    // its preferred height.
    QCOMPARE(m_Ui.gridLayout->rowStretch(1), 1);
    // Margins of 6 on each side; the width bound below subtracts two of them.
    QCOMPARE(m_Ui.gridLayout->contentsMargins(), QMargins(6, 6, 6, 6));
    QCOMPARE(m_Ui.gridLayout_5->rowStretch(6), 1);
    QCOMPARE(m_Ui.gridLayout_5->columnStretch(1), 1);
    QCOMPARE(m_Ui.gridLayout_7->columnStretch(2), 1);
    QCOMPARE(m_Ui.gridLayout_19->rowStretch(0), 1);
    QCOMPARE(m_Ui.gridLayout_19->columnStretch(1), 1);
    // No spacing in this grid, so the window's dial and the labels over it can touch.
    QCOMPARE(m_Ui.gridLayoutOutputRange->spacing(), 0);
    QCOMPARE(m_Ui.frameTabBar->minimumWidth(), 100);
    QCOMPARE(m_Ui.frameTabBar->maximumWidth(), 100);
    QCOMPARE(m_Ui.plainTextEditDEBUG->maximumWidth(), 100);
    // The tab buttons stay together at the top above a stretching spacer.
    QCOMPARE(m_Ui.verticalLayout->count(), 8);
    QCOMPARE(m_Ui.verticalLayout->stretch(7), 1);
    // Item 7 must be a spacer, not a widget, for the buttons to stay at the top.
    QVERIFY(m_Ui.verticalLayout->itemAt(7)->spacerItem());

    // A fresh form, so that showing and resizing do not touch m_Window.
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    // setupUi itself sets the form's size before anything is shown.
    QCOMPARE(window.size(), QSize(1000, 761));
    QVERIFY(ShowAtFormSize(window));
    QCOMPARE(window.size(), QSize(1000, 761));
    QCOMPARE(ui.frameTabBar->width(), 100);
    // The pages get all the width but the tab bar, the two margins and two spacings. With a
    // spacing of 6 that is at least 1000 - 100 - 12 - 12 = 876.
    QVERIFY(ui.stackedWidgetConfigurationPages->width()
            >= 1000 - 100 - 2 * 6 - 2 * ui.horizontalLayout->spacing());
}

void TestMainWindowForm::buddies()
{
    // Buddies make a label's mnemonic move focus to its box: Alt+T for "Sanction &time" focuses
    // spinBoxSanctionTime.
    QCOMPARE(m_Ui.label_13->buddy(), static_cast<QWidget*>(m_Ui.spinBoxSanctionTime));
    QCOMPARE(m_Ui.label_16->buddy(), static_cast<QWidget*>(m_Ui.spinBoxSanctionResetTime));
    QCOMPARE(m_Ui.label_10->buddy(), static_cast<QWidget*>(m_Ui.comboBoxWeightFilter));
}

void TestMainWindowForm::focusChain()
{
    QStringList expected;
    for (const char* name : g_FocusChain)
        expected << name;
    // Walk the window's chain once; a spin box's editor stands for its box.
    QStringList walked;
    // The chain is circular, so walking from the window until it comes back visits every widget
    // once.
    QWidget* pWidget = &m_Window;
    do
    {
        QWidget* pNamed = pWidget;
        // A spin box takes its editor as focus proxy, and the editor sits in the chain under its
        // own name. This maps it back to the box's name.
        if (pNamed->parentWidget() && pNamed->parentWidget()->focusProxy() == pNamed)
            pNamed = pNamed->parentWidget();
        const QString name = pNamed->objectName();
        // Box and editor both appear in the chain and yield the same name in a row, so consecutive
        // repeats are dropped. A listed widget met again later would still be recorded and fail
        // the comparison.
        if (expected.contains(name) && (walked.isEmpty() || walked.last() != name))
            walked << name;
        pWidget = pWidget->nextInFocusChain();
    } while (pWidget != &m_Window);
    QCOMPARE(walked, expected);
}

void TestMainWindowForm::styleSheets()
{
    const QString sheet = m_Window.styleSheet();
    // Each selector ends with " {", so only that exact rule head counts. A selector list such as
    // "A, #labelLimiterWarning {" would not match "#labelLimiterWarning {".
    for (const char* selector :
         {"#spinBoxSpeechLimiterLinearShrinkPerMinute {", "#labelLimiterWarning {",
          "#labelSpeechLimiterWarning {", "#frameCurrentUserdata, #frameWelcomeText {",
          "QScrollBar:vertical {", "QScrollBar::handle:vertical {",
          "QScrollBar::sub-line:vertical {", "QScrollBar::add-line:vertical {",
          "QScrollBar::sub-page:vertical, QScrollBar::add-page:vertical {", "QPushButton {",
          "QPushButton:disabled {", "QPushButton:pressed {", "#pushButtonPause:checked {",
          "QPushButton:flat {", "QPushButton:default {"})
        QVERIFY2(sheet.contains(QLatin1String(selector)), selector);
    QVERIFY(m_Ui.scrollAreaBypasses->styleSheet().trimmed().endsWith("background-color: black;"));
    QVERIFY(m_Ui.frameWarningTextV40->styleSheet().startsWith("#frameWarningTextV40 {"));
    QVERIFY(m_Ui.frameWarningTextV40->styleSheet().contains("border: 4px solid red;"));
    // The four tab buttons that have icons also fix their height at 100 px. The three without
    // icons (see iconsOnWindowAndButtons) only cap it.
    for (const char* name : {"toolButtonTabWelcome", "toolButtonTabLimiterSettings",
                             "toolButtonTabTimeslotSettings", "toolButtonTabBypassCalender"})
        QCOMPARE(Find<QWidget>(name)->styleSheet(),
                 QStringLiteral("width: 100px; height: 100px; max-height: 100px;"));
    for (const char* name :
         {"toolButtonTabPeakLimiterSettings", "toolButtonTabDEBUG", "toolButtonTabDEBUG2"})
        QCOMPARE(Find<QWidget>(name)->styleSheet(),
                 QStringLiteral("width: 100px; max-height: 100px;"));

    // The rules take effect: push buttons are green, disabled ones light grey, the pause
    // button red while it is down.
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    // The DEBUG page is made current before showing, so the LED test button is visible when it is
    // grabbed.
    ui.stackedWidgetConfigurationPages->setCurrentWidget(ui.stackedWidgetConfigurationPagesDEBUG);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Returns the fraction of the widget's grabbed pixels that SameColour, given 8, counts as the
    // colour. For example, 450 hits in a 1000-pixel image gives 0.45.
    auto share = [](QWidget* pWidget, const QColor& Colour) {
        const QImage image = GrabImage(pWidget);
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                hits += SameColour(image.pixelColor(x, y), Colour, 8);
        return double(hits) / (image.width() * image.height());
    };
    // More than 40 % green: the QPushButton rule applies.
    QVERIFY(share(ui.pushButtonLedTest, QColor("green")) > 0.4);
    ui.stackedWidgetConfigurationPages->setCurrentWidget(ui.stackedWidgetConfigurationPagesWelcome);
    // pushButtonUnlock is disabled by the form, so the QPushButton:disabled rule decides its
    // colour.
    QVERIFY(share(ui.pushButtonUnlock, QColor("lightgrey")) > 0.4);
    ui.stackedWidgetConfigurationPages->setCurrentWidget(ui.stackedWidgetConfigurationPagesDEBUG);
    // A click leaves the pause button down and red; the next click releases it.
    QTest::mouseClick(ui.pushButtonPause, Qt::LeftButton);
    QVERIFY(ui.pushButtonPause->isChecked());
    QVERIFY(share(ui.pushButtonPause, QColor("red")) > 0.4);
    QTest::mouseClick(ui.pushButtonPause, Qt::LeftButton);
    QVERIFY(!ui.pushButtonPause->isChecked());
    QVERIFY(share(ui.pushButtonPause, QColor("green")) > 0.4);

    // The bypass area's black reaches the editors inside it until the window confines it to
    // the area's own widget and viewport.
    ui.stackedWidgetConfigurationPages->setCurrentWidget(
        ui.stackedWidgetConfigurationPagesBypassCalender);
    // Parentless until addWidget places it in the grid, whose widget then owns it, so it is
    // destroyed with the window.
    auto* pInside = new QPushButton("inside");
    ui.BypassesLayout->addWidget(pInside, 0, 0);
    QCoreApplication::processEvents();
    // A sheet of bare declarations applies to every descendant of the scroll area, so the new
    // button is drawn black as well.
    QVERIFY(share(pInside, QColor("black")) > 0.4);
    FixBackgroundcolorScrollArea(ui.scrollAreaBypasses);
    QCoreApplication::processEvents();
    // Once the black is confined, the button falls back to the window's green QPushButton rule.
    QVERIFY(share(pInside, QColor("green")) > 0.4);
    // The area's own widget keeps most of its black.
    QVERIFY(share(ui.scrollAreaWidgetBypasses, QColor("black")) > 0.6);
}

void TestMainWindowForm::resources_data()
{
    // Whether the resource compiler stored the file compressed. Here only the .ico is compressed.
    QTest::addColumn<bool>("compressed");
    QTest::newRow(":/icons/res/ApplicationIcon.ico") << true;
    QTest::newRow(":/images/res/arm-up.png") << false;
    QTest::newRow(":/images/res/clock.png") << false;
    QTest::newRow(":/images/res/calendar.png") << false;
    QTest::newRow(":/images/res/settings.png") << false;
}

void TestMainWindowForm::resources()
{
    QFETCH(bool, compressed);
    const QString path = QString::fromLatin1(QTest::currentDataTag());
    // Registered once by Q_INIT_RESOURCE(res), as the program does before its window exists.
    QResource resource(path);
    QVERIFY(resource.isValid());
    QCOMPARE(resource.compressionAlgorithm() != QResource::NoCompression, compressed);
    QImageReader reader(path);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    // Square images, so icons scale without distortion.
    QCOMPARE(image.height(), image.width());
    // A pictogram: transparent corners, a good part of the square drawn.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixelColor(x, y).alpha() > 128;
    // More than a fifth of the pixels must be mostly opaque. A 64 x 64 image needs more than 819
    // such pixels.
    QVERIFY(drawn > image.width() * image.height() / 5);
    // At least 50 px, the tab buttons' icon size, so these images never have to be enlarged.
    if (!compressed)
        QVERIFY(image.width() >= 50);
}

void TestMainWindowForm::iconsOnWindowAndButtons()
{
    // The window icon carries several sizes, down to the 16 x 16 of a title bar.
    QList<QSize> sizes;
    QImageReader reader(":/icons/res/ApplicationIcon.ico");
    // Reads each image stored in the .ico in turn. jumpToNextImage returns false after the last
    // one and ends the loop.
    do
    {
        sizes << reader.read().size();
    } while (reader.jumpToNextImage());
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(48, 48)));
    // setupUi set an icon on the window that can give a 32 x 32 pixmap.
    QVERIFY(!m_Window.windowIcon().isNull());
    QVERIFY(!m_Window.windowIcon().pixmap(32, 32).isNull());

    for (const char* name : {"toolButtonTabWelcome", "toolButtonTabLimiterSettings",
                             "toolButtonTabTimeslotSettings", "toolButtonTabBypassCalender"})
    {
        const QIcon icon = Find<QToolButton>(name)->icon();
        QVERIFY2(!icon.isNull(), name);
        // QIcon::pixmap never returns more than the requested size but may return less, so an
        // exact 50 x 50 rules out a smaller source.
        QCOMPARE(icon.pixmap(QSize(50, 50)).size(), QSize(50, 50));
    }
    for (const char* name :
         {"toolButtonTabPeakLimiterSettings", "toolButtonTabDEBUG", "toolButtonTabDEBUG2"})
        QVERIFY2(Find<QToolButton>(name)->icon().isNull(), name);
}

void TestMainWindowForm::pictures()
{
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    QVERIFY(ShowAtFormSize(window));
    QCOMPARE(window.size(), QSize(1000, 761));
    for (const SPage& page : g_ConfigurationPages)
    {
        // The stack is switched directly: a plain QMainWindow has no slots to follow the tab
        // buttons.
        ui.stackedWidgetConfigurationPages->setCurrentWidget(window.findChild<QWidget*>(page.Page));
        // Checked by hand so that each picture shows the tab that belongs to its page.
        window.findChild<QToolButton*>(page.Button)->setChecked(true);
        QCoreApplication::processEvents();
        // Switching pages leaves the window at the form's size.
        QCOMPARE(window.size(), QSize(1000, 761));
        QVERIFY(SaveArtifact(&window, page.Picture));
    }
    // The warning page of the outer stack replaces the whole main page.
    ui.stackedWidgetMain->setCurrentWidget(ui.pageWarningV40);
    QCoreApplication::processEvents();
    QVERIFY(SaveArtifact(&window, "mainwindow-firmwarewarning.png"));
    // The warning frame stays in the middle of its page whatever the window's size.
    for (const QSize& size : {QSize(1000, 761), QSize(1600, 1000)})
    {
        window.resize(size);
        QCoreApplication::processEvents();
        const QRect frame(ui.frameWarningTextV40->mapTo(&window, QPoint(0, 0)),
                          ui.frameWarningTextV40->size());
        const QRect page(ui.pageWarningV40->mapTo(&window, QPoint(0, 0)),
                         ui.pageWarningV40->size());
        // Centres within 2 px, which absorbs odd pixel counts when space is divided.
        QVERIFY(qAbs(frame.center().x() - page.center().x()) <= 2);
        QVERIFY(qAbs(frame.center().y() - page.center().y()) <= 2);
    }
}

void TestMainWindowForm::textsFit_data()
{
    QTest::addColumn<QString>("page");
    for (const SPage& page : g_ConfigurationPages)
        QTest::newRow(page.Page) << QString::fromLatin1(page.Page);
    // Pages the starting state never shows: the alternative pages of the inner stacks and the
    // firmware warning of the outer one.
    for (const char* page :
         {"pageZpr3SettingsNotSupported", "pageTimeslotNotSupported", "pageTimeslotBeingRetrieved",
          "pageBypassNotSupported", "pageBypassBeingRetrieved", "pageWarningV40"})
        QTest::newRow(page) << QString::fromLatin1(page);
}

void TestMainWindowForm::textsFit()
{
    QFETCH(QString, page);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    QVERIFY(ShowAtFormSize(window));
    // ShowPage also selects each enclosing page. pageBypassBeingRetrieved brings the bypass page
    // forward in its stack as well as in the configuration stack.
    ShowPage(window.findChild<QWidget*>(page));
    // Empty when every text has room, except for the names from KnownCutTexts.
    const QString cut = CutTexts(&window, KnownCutTexts());
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
}

void TestMainWindowForm::knownCutTexts()
{
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    QVERIFY(ShowAtFormSize(window));
    ShowPage(ui.stackedWidgetConfigurationPagesPeakLimiterSettings);
    const QStringList tabButtons = KnownCutTexts();
    // The peak-limiter warning, too long for one line in its cell at the form's width, wraps
    // onto two, which the cell's two rows hold; in a window maximised on a wider desktop as well.
    QLabel* pWarning = ui.labelSpeechLimiterWarning;
    QVERIFY(pWarning->wordWrap());
    // The text is wider than the label, so without wrapping it would be cut.
    QVERIFY(pWarning->fontMetrics().horizontalAdvance(pWarning->text())
            > pWarning->contentsRect().width());
    // heightForWidth gives the height the wrapped text needs at the current width, and it must fit
    // the height the layout gave.
    QVERIFY(pWarning->heightForWidth(pWarning->width()) <= pWarning->height());
    QCOMPARE(CutTexts(&window, tabButtons), QString());
    // A wider window changes where the lines break, and both widths are checked.
    window.resize(1280, 761);
    QCOMPARE(CutTexts(&window, tabButtons), QString());

    // The tab buttons lack only the margins the style adds to the 100 px their sheet asks for:
    // icon and every line of the caption have room inside those margins.
    for (const QString& name : tabButtons)
    {
        auto* pButton = window.findChild<QToolButton*>(name);
        QCOMPARE(pButton->width(), 100);
        // The style's margins. With a minimum size hint of 106 they come to 6 px.
        const int margins = pButton->minimumSizeHint().width() - 100;
        QVERIFY2(margins <= 8, qPrintable(name));
        // The 50 px icon plus the margins must fit in the button's 100 px.
        QVERIFY(pButton->iconSize().width() + margins <= 100);
        // Mnemonic markers are removed and captions split at their line breaks: "Peak
        // limiter\nsettings" is measured as two lines.
        for (const QString& line : pButton->text().remove('&').split('\n'))
            QVERIFY2(pButton->fontMetrics().horizontalAdvance(line) + margins <= 100,
                     qPrintable(line));
    }
}

void TestMainWindowForm::textsFitConnected_data()
{
    QTest::addColumn<uint8_t>("before");
    QTest::addColumn<uint8_t>("model");
    // Each limiter met by a window that showed the previous model's values before.
    for (uint8_t code = 0; code <= 4; ++code)
    {
        // Each model's predecessor in a cycle of five. Code 0 follows 4, code 3 follows 2.
        const uint8_t before = (code + 4) % 5;
        // Tags read like "<model> after <previous model>", using the names FindModel returns.
        QTest::addRow("%s after %s", FindModel(code)->pName, FindModel(before)->pName)
            << before << code;
    }
}

void TestMainWindowForm::textsFitConnected()
{
    QFETCH(uint8_t, before);
    QFETCH(uint8_t, model);
    CWindowFixture fixture;
    // The first limiter is set to its widest values too, so texts it left behind would be as long
    // as possible.
    PlugWidestLimiter(fixture, before);
    fixture.StartWindow();
    QVERIFY2(fixture.Connect(), fixture.Why());
    // The values are shown before unplugging, so they are on screen when the switch happens.
    ShowWidestEvents(fixture.Access(), before);
    fixture.UnplugLimiter();
    fixture.Access().Tick(CMainWindowAccess::Timer::Watchdog);
    fixture.Access().Tick(CMainWindowAccess::Timer::Watchdog);
    // The second limiter is connected to the same window, without a restart.
    PlugWidestLimiter(fixture, model);
    QVERIFY2(fixture.Connect(), fixture.Why());
    // Confirms the window now takes the second limiter as its model.
    QCOMPARE(fixture.Access().ModelCode(), model);
    ShowWidestEvents(fixture.Access(), model);

    const bool lock = model == CSimulatedLimiter::ZprLock;
    Ui_MainWindow& ui = fixture.Ui();
    // From descriptor 9 in PlugWidestLimiter: -100 tenths gives "-10.0dB", or "120.0dB" for the
    // lock model.
    QCOMPARE(ui.labelCurrentLimiterOutputDB->text(), QString(lock ? "120.0dB" : "-10.0dB"));
    // From event 0x3D in ShowWidestEvents: -600 tenths gives "-60.0dB", or "120.0dB" for the lock
    // model.
    QCOMPARE(ui.labelCurrentOutputDB->text(), QString(lock ? "120.0dB" : "-60.0dB"));
    // From descriptor 6, whose 60 dB range gives "[60dB]" for every model.
    QCOMPARE(ui.labelOutputRange->text(), QString("[60dB]"));
    MainWindow& window = fixture.Window();
    // Connecting and showing the values left the window at its 1000 px width.
    QCOMPARE(window.width(), 1000);
    QStringList cut;
    for (const SPage& page : g_ConfigurationPages)
    {
        // The click runs the window's own slot, which switches the page.
        window.findChild<QToolButton*>(page.Button)->click();
        const QString pageCut = CutTexts(&window, KnownCutTexts());
        // Collected for every page before failing, so one run reports all pages with cut texts and
        // still saves the picture.
        if (!pageCut.isEmpty())
            cut << QString::fromLatin1(page.Page) + ":\n" + pageCut;
    }
    // The picture shows the limiter settings page, which holds most of the level texts.
    ui.toolButtonTabLimiterSettings->click();
    QVERIFY(
        SaveArtifact(&window, QString("mainwindow-connected-%1.png")
                                  .arg(QString::fromLatin1(FindModel(model)->pName).toLower())));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
}

void TestMainWindowForm::textsFitAfterActions_data()
{
    QTest::addColumn<uint8_t>("model");
    QTest::addColumn<QString>("shown"); // what only an action shows
    for (uint8_t code = 0; code <= 4; ++code)
    {
        // Three states every model can show. The bypass marks need bypass editors, so they are
        // added only for models with timeslots.
        QStringList states{"settings warning", "peak-limiter warning", "firmware warning"};
        if (FindModel(code)->timeslots)
            states << "bypass marks";
        for (const QString& state : states)
            QTest::addRow("%s, %s", FindModel(code)->pName, qPrintable(state)) << code << state;
    }
}

// The labels that the starting states do not show, each in the state that shows it, in the
// window connected to each model at its widest values, the inverted-lines warning among them.
void TestMainWindowForm::textsFitAfterActions()
{
    QFETCH(uint8_t, model);
    QFETCH(QString, shown);
    CWindowFixture fixture;
    PlugWidestLimiter(fixture, model);
    // Firmware version 40 makes the window show pageWarningV40, as checked further down.
    if (shown == "firmware warning")
        fixture.Limiter().SetFirmwareVersion(40);
    // Every mark a bypass editor gives: entry 1 starts past its end date (PlugWidestLimiter),
    // entry 2 on the same day past its end time, entry 3 is 31 February, kept as read; entry 4
    // is whole until the window is told that its end is missing.
    fixture.Limiter().SetBypass(1, {30, 10, 24, 12, 26, 0, 2, 24, 12, 26});
    fixture.Limiter().SetBypass(2, {30, 10, 31, 2, 26, 0, 2, 1, 3, 26});
    fixture.Limiter().SetBypass(3, {30, 10, 24, 12, 26, 0, 2, 26, 12, 26});
    // The bypass entries are set before the window starts, so the window reads them when it
    // connects.
    fixture.StartWindow();
    QVERIFY2(fixture.Connect(), fixture.Why());
    ShowWidestEvents(fixture.Access(), model);
    Ui_MainWindow& ui = fixture.Ui();
    MainWindow& window = fixture.Window();
    // The unlock click comes before the edits below, so they are made in the unlocked window where
    // the model offers it.
    if (UnlockAvailable(model))
        ui.pushButtonUnlock->click();

    // The inverted-lines label, shown by event 0x41 in ShowWidestEvents, is checked in every
    // state.
    QList<QLabel*> labels{&fixture.Access().InvertedLinesLabel()};
    QString picture;
    if (shown == "settings warning")
    {
        ui.toolButtonTabLimiterSettings->click();
        // One step changes a setting, which shows the settings warning.
        ui.spinBoxOutputRangeMin->stepBy(1);
        labels << ui.labelLimiterWarning;
    }
    else if (shown == "peak-limiter warning")
    {
        ui.toolButtonTabPeakLimiterSettings->click();
        ui.spinBoxSpeechLimiterAttackTime->stepBy(1);
        labels << ui.labelSpeechLimiterWarning;
        // Only one model's peak-limiter warning is saved as a picture.
        if (model == CSimulatedLimiter::Zpr3Ts)
            picture = "mainwindow-peaklimiter-warning.png";
    }
    else if (shown == "firmware warning")
    {
        // The window switched to the firmware warning on its own when it connected, with no action
        // needed.
        QCOMPARE(ui.stackedWidgetMain->currentWidget(), ui.pageWarningV40);
        labels << ui.labelWarningTextV40;
    }
    else
    {
        ui.toolButtonTabBypassCalender->click();
        // Entry 4 as an import leaves one whose end the file lacks.
        fixture.Access().BypassWidget(3)->SetEndMissing();
        for (int i = 0; i < 4; ++i)
            labels << fixture.Access().BypassWidget(i)->findChild<QLabel*>("labelFeedback");
        QStringList marks;
        // Starts at 1 to skip the inverted-lines label at index 0.
        for (int i = 1; i < labels.size(); ++i)
            marks << labels[i]->text();
        QCOMPARE(
            marks,
            QStringList({"Start date is past the end date.", "Start time is past the end time.",
                         "Impossible date or time: kept as read.", "The end date is missing."}));
    }
    // Showing the extra labels did not grow the window.
    QCOMPARE(window.size(), QSize(1000, 761));
    for (QLabel* pLabel : labels)
        QVERIFY2(pLabel->isVisible() && !pLabel->text().isEmpty(),
                 qPrintable(pLabel->objectName()));
    const QString cut = CutTexts(&window, KnownCutTexts());
    // Saved before the fit check can fail, so the picture is there for inspection in either case.
    if (!picture.isEmpty())
        QVERIFY(SaveArtifact(&window, picture));
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
}

// The generated .moc file is included after it because both Q_OBJECT classes are declared in this
// source file rather than in a header.
LIMITER_WIDGET_TEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
