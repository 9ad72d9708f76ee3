// The IP field and the digit key filter, driven by keys, clicks and focus changes in a shown and
// active window, the way a user meets them.
#include "TDigitKeyFilter.h"
#include "TIpEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace qorvel {
namespace {

// Three blanks per group with a dot between groups, fifteen characters in all, the field's maximum
// length.
QString EmptyMask()
{
    return QStringLiteral("   .   .   .   ");
}

// The exact text of the box shown when an unfinished edit is refused.
QString RefusalText()
{
    return QStringLiteral("Invalid input value.  Use escape key to abandon changes");
}

// exec() does not return until its box is closed, so a timer looks for the box from inside that
// loop, keeps what it showed and presses its OK button. Any other modal window is closed too, so
// that a wrong one fails the test instead of hanging it.
class BoxWatch
{
public:
    // Polls every 5 ms from inside the event loop that a box's exec() runs. It must be created
    // before the action that opens the box and kept alive until that action returns.
    BoxWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Poll(); });
        m_timer.start(5);
    }

    // The number of polls that found a visible modal window. Each window is closed at once, so
    // this counts the windows shown.
    int count = 0;
    // text, icon and the two button fields hold what the last box showed.
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons standardButtons;
    qsizetype buttonCount = 0;

private:
    // An invisible modal widget is left alone. A modal window that is not a message box is closed
    // without its details being kept.
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        ++count;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            modal->close();
            return;
        }
        text = box->text();
        icon = box->icon();
        standardButtons = box->standardButtons();
        buttonCount = box->buttons().size();
        // Pressing OK ends the box's exec() as the user would. A box without OK is closed instead.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->close();
    }

    // The connection's context is this timer, so polling stops when the watch is destroyed.
    QTimer m_timer;
};

// A window laid out like the settings panel: the IP field between ordinary widgets.
struct Form
{
    // The buddy makes Alt+O move focus from the IP field to other. The &File menu gives the menu
    // bar a keyboard entry.
    Form()
    {
        label->setBuddy(other);
        menuBar->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Search"));
        auto* layout = new QVBoxLayout(&window);
        layout->setMenuBar(menuBar);
        // Widgets are created in declaration order, so Tab from the IP field lands on other, the
        // next widget that takes focus.
        layout->addWidget(ip);
        layout->addWidget(label);
        layout->addWidget(other);
        layout->addWidget(button);
    }

    QWidget window;
    QMenuBar* menuBar = new QMenuBar(&window);
    TIpEdit* ip = new TIpEdit(&window);
    QLabel* label = new QLabel(QStringLiteral("&Other"), &window);
    QLineEdit* other = new QLineEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Settings"), &window);
};

// Focus events reach a widget only in an active window, so each test verifies that the window
// became active before typing.
[[nodiscard]] bool ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Home puts the cursor in the first group, and each typed digit replaces the character under it.
// Typing 9 over "10 .0  .0  .1  " gives "90 .0  .0  .1  ".
void TypeFromStart(TIpEdit* ip, const QString& keys)
{
    QTest::keyClick(ip, Qt::Key_Home);
    QTest::keyClicks(ip, keys);
}

// A key press with no Qt key code and the given text, the way a keyboard layout delivers
// characters such as Arabic-Indic digits.
void TypeText(QWidget* widget, const QString& text)
{
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text, Qt::NoModifier);
}

// A user's next action only comes after the event loop has run.
void LetEventsRun()
{
    QTest::qWait(10);
}

// Ways focus moves from the IP field to another widget in the same window. Each of them must be
// checked.
enum class Leave
{
    Tab,
    Backtab,
    ClickField,
    ClickButton,
    ProgramFocus,
    LabelShortcut
};

void LeaveBy(Form& form, Leave how)
{
    switch (how) {
    case Leave::Tab:
        QTest::keyClick(form.ip, Qt::Key_Tab);
        break;
    case Leave::Backtab:
        QTest::keyClick(form.ip, Qt::Key_Backtab, Qt::ShiftModifier);
        break;
    case Leave::ClickField:
        QTest::mouseClick(form.other, Qt::LeftButton);
        break;
    case Leave::ClickButton:
        QTest::mouseClick(form.button, Qt::LeftButton);
        break;
    case Leave::ProgramFocus:
        form.other->setFocus(Qt::OtherFocusReason);
        break;
    // Alt+O is the label's shortcut, which hands focus to its buddy.
    case Leave::LabelShortcut:
        QTest::keyClick(form.ip, Qt::Key_O, Qt::AltModifier);
        break;
    }
}

// Ways the field loses focus without moving inside its window. None of them is checked.
enum class Away
{
    OtherWindow,
    MenuBar,
    CloseWindow,
    DisableField,
    HideField,
    ClearFocus
};

} // namespace

// Each private slot is a test, and a slot with a matching _data slot runs once per row.
class IpEditTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyFieldShowsTheBareMask()
    {
        TIpEdit ip;
        QCOMPARE(ip.MaskedText(), EmptyMask());
        QCOMPARE(ip.displayText(), EmptyMask());
        // Why the program reads MaskedText(): Qt's text() drops the blanks.
        QCOMPARE(ip.text(), QStringLiteral("..."));
        QCOMPARE(ip.maxLength(), 15);
        QVERIFY(!ip.IsComplete());
        // A new field has no user edit.
        QVERIFY(!ip.isModified());
    }

    // Program text is read leniently. Blanks around pieces are ignored, a piece longer than three
    // digits keeps its first three, a fifth piece is dropped, and text with letters or non-ASCII
    // digits leaves the bare mask.
    void programTextLandsInItsGroups_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("complete");

        QTest::newRow("dotted") << "192.168.1.100"
                                << "192.168.1  .100" << true;
        QTest::newRow("one-digit groups") << "1.2.3.4"
                                          << "1  .2  .3  .4  " << true;
        QTest::newRow("zeros") << "10.0.0.1"
                               << "10 .0  .0  .1  " << true;
        QTest::newRow("all full") << "255.255.255.255"
                                  << "255.255.255.255" << true;
        QTest::newRow("empty") << "" << EmptyMask() << false;
        QTest::newRow("masked") << "192.168.1  .10 "
                                << "192.168.1  .10 " << true;
        QTest::newRow("masked, incomplete") << "192.168.   .   "
                                            << "192.168.   .   " << false;
        // Text already in mask form is kept as it stands, blanks included, even with a blank
        // between two digits. Here one group is blank, so the address is not complete.
        QTest::newRow("blanks inside groups") << "1 2.  3.   .4  "
                                              << "1 2.  3.   .4  " << false;
        // Missing groups stay blank: two pieces fill only the first two groups.
        QTest::newRow("two pieces") << "10.0"
                                    << "10 .0  .   .   " << false;
        QTest::newRow("leading blank") << " 12.1.1.1"
                                       << "12 .1  .1  .1  " << true;
        QTest::newRow("over-long piece") << "1234.5.6.7"
                                         << "123.5  .6  .7  " << true;
        QTest::newRow("padded with spaces") << " 192.168.1.1 "
                                            << "192.168.1  .1  " << true;
        QTest::newRow("extra piece") << "1.2.3.4.5"
                                     << "1  .2  .3  .4  " << true;
        QTest::newRow("letters") << "a.b.c.d" << EmptyMask() << false;
        QTest::newRow("non-ASCII digits")
            << QString::fromUtf8("\u0661\u0669\u0662.\u0661.\u0661.\u0661") << EmptyMask() << false;
    }

    void programTextLandsInItsGroups()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QFETCH(bool, complete);

        TIpEdit ip;
        // Setting a text first shows that each call replaces the whole field, not only the groups
        // the new text names.
        ip.SetProgramText(QStringLiteral("9.9.9.9"));
        ip.SetProgramText(given);
        QCOMPARE(ip.MaskedText(), shown);
        QCOMPARE(ip.IsComplete(), complete);
        // Text set by the program does not count as a user edit.
        QVERIFY(!ip.isModified());

        // What the field shows, handed back to it, stays as it is.
        ip.SetProgramText(ip.MaskedText());
        QCOMPARE(ip.MaskedText(), shown);
    }

    void programTextReadsBackGroupByGroup()
    {
        TIpEdit ip;
        ip.SetProgramText(QStringLiteral("192.168.1.100"));
        // Each group is exactly three characters wide, so splitting at dots and trimming gives the
        // numbers back.
        const QStringList groups = ip.MaskedText().split(u'.');
        QCOMPARE(groups.size(), 4);
        QList<int> numbers;
        for (const QString& group : groups) {
            QCOMPARE(group.size(), 3);
            numbers << group.trimmed().toInt();
        }
        QCOMPARE(numbers, QList<int>({192, 168, 1, 100}));
        QVERIFY(ip.IsComplete());

        // A null string empties the field to the bare mask.
        ip.SetProgramText(QString());
        QCOMPARE(ip.MaskedText(), EmptyMask());
        QVERIFY(!ip.IsComplete());
    }

    // Program text, set with either SetProgramText or plain setText, replaces a user edit and is
    // not checked on leaving, even when it is incomplete.
    void programTextIsNeverRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plainSetText");

        QTest::newRow("incomplete") << "10.0" << false;
        QTest::newRow("incomplete, by setText") << "1.2" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("empty, by setText") << "" << true;
    }

    void programTextIsNeverRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, plainSetText);

        Form form;
        QVERIFY(ShowActive(form.window));
        form.ip->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(form.ip, QStringLiteral("1"));
        // Typing makes the field modified, which would otherwise get the field checked on leaving.
        QVERIFY(form.ip->isModified());
        if (plainSetText)
            form.ip->setText(text);
        else
            form.ip->SetProgramText(text);
        QVERIFY(!form.ip->IsComplete());

        QSignalSpy refused(form.ip, &TIpEdit::InputRefused);
        BoxWatch watch;
        // Tab, a click back into the field and a click on the button all pass without a box.
        QTest::keyClick(form.ip, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.other);
        QTest::mouseClick(form.ip, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form.ip);
        QTest::mouseClick(form.button, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form.button);
        QCOMPARE(watch.count, 0);
        QCOMPARE(refused.count(), 0);

        // Once the user edits it, the same field is checked.
        form.ip->setFocus(Qt::TabFocusReason);
        // Typing 7 over the first digit makes it a user edit again, and the same incomplete
        // address is now refused.
        TypeFromStart(form.ip, QStringLiteral("7"));
        QTest::keyClick(form.ip, Qt::Key_Tab);
        QCOMPARE(watch.count, 1);
        QCOMPARE(refused.count(), 1);
        // Focus comes back to the field only after the box closes, so this waits for it instead of
        // reading it once.
        QTRY_COMPARE(QApplication::focusWidget(), form.ip);
    }

    void incompleteUserEditIsRefused_data()
    {
        QTest::addColumn<Leave>("how");

        QTest::newRow("Tab") << Leave::Tab;
        QTest::newRow("Backtab") << Leave::Backtab;
        QTest::newRow("click on a field") << Leave::ClickField;
        QTest::newRow("click on a button") << Leave::ClickButton;
        QTest::newRow("focus set by the program") << Leave::ProgramFocus;
        QTest::newRow("label shortcut") << Leave::LabelShortcut;
    }

    void incompleteUserEditIsRefused()
    {
        QFETCH(Leave, how);

        Form form;
        QVERIFY(ShowActive(form.window));
        form.ip->setFocus(Qt::TabFocusReason);
        // Typing 192.168 fills two groups and leaves the last two blank.
        TypeFromStart(form.ip, QStringLiteral("192.168"));
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("192.168.   .   "));

        QSignalSpy refused(form.ip, &TIpEdit::InputRefused);
        QSignalSpy finished(form.ip, &QLineEdit::editingFinished);
        QSignalSpy clicked(form.button, &QPushButton::clicked);
        BoxWatch watch;
        // Home moves the cursor to 0, so the position checked below comes from the refusal itself.
        QTest::keyClick(form.ip, Qt::Key_Home);
        LeaveBy(form, how);

        // One box, with the error icon and OK as its only button.
        QCOMPARE(watch.count, 1);
        QCOMPARE(watch.text, RefusalText());
        QCOMPARE(watch.icon, QMessageBox::Critical);
        QCOMPARE(watch.standardButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(watch.buttonCount, 1);
        QCOMPARE(refused.count(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), form.ip);
        QVERIFY(form.ip->hasFocus());
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("192.168.   .   "));
        QVERIFY(form.ip->isModified());
        // After the refusal the cursor is at 8, the start of the third group, not where Home put
        // it.
        QCOMPARE(form.ip->cursorPosition(), 8);
        // A refused leave does not finish editing.
        QCOMPARE(finished.count(), 0);
        // The click that tried to leave does nothing where it landed.
        QCOMPARE(clicked.count(), 0);
        // Nothing reached other: it is still empty.
        QVERIFY(form.other->text().isEmpty());

        // Finished, the address lets the same move through.
        LetEventsRun();
        // Typing resumes at the cursor the refusal left, so "1.1" fills the third and fourth
        // groups.
        QTest::keyClicks(form.ip, QStringLiteral("1.1"));
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("192.168.1  .1  "));
        LeaveBy(form, how);
        QVERIFY(!form.ip->hasFocus());
        QCOMPARE(watch.count, 1);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(finished.count(), 1);
        // Only a click on the button reaches it, once the leave is let through.
        QCOMPARE(clicked.count(), how == Leave::ClickButton ? 1 : 0);
    }

    void completeUserEditLeavesFreely_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");

        QTest::newRow("dotted") << "192.168.1.100"
                                << "192.168.1  .100";
        QTest::newRow("one digit each") << "1.2.3.4"
                                        << "1  .2  .3  .4  ";
        QTest::newRow("zeros") << "10.0.0.1"
                               << "10 .0  .0  .1  ";
        // Once a group holds three digits the next digit goes to the next group, so no dots need
        // to be typed.
        QTest::newRow("no dots typed") << "255255255255"
                                       << "255.255.255.255";
    }

    void completeUserEditLeavesFreely()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);

        Form form;
        QVERIFY(ShowActive(form.window));
        form.ip->setFocus(Qt::TabFocusReason);
        TypeFromStart(form.ip, typed);
        QVERIFY(form.ip->isModified());

        QSignalSpy refused(form.ip, &TIpEdit::InputRefused);
        BoxWatch watch;
        // A complete edit leaves on the first Tab, with no box and no refusal signal.
        QTest::keyClick(form.ip, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.other);
        QCOMPARE(form.ip->MaskedText(), shown);
        QVERIFY(form.ip->IsComplete());
        QCOMPARE(watch.count, 0);
        QCOMPARE(refused.count(), 0);
    }

    // The restore point is the text the field held before typing: program text, the empty mask, or
    // incomplete program text.
    void escapeRestoresTextBeforeEdits_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("before");

        QTest::newRow("over program text") << "192.168.1.100"
                                           << "10"
                                           << "192.168.1  .100";
        QTest::newRow("over an empty field") << ""
                                             << "1.2" << EmptyMask();
        QTest::newRow("over incomplete program text") << "10.0"
                                                      << "3.4.5.6"
                                                      << "10 .0  .   .   ";
    }

    void escapeRestoresTextBeforeEdits()
    {
        QFETCH(QString, program);
        QFETCH(QString, typed);
        QFETCH(QString, before);

        Form form;
        QVERIFY(ShowActive(form.window));
        form.ip->SetProgramText(program);
        form.ip->setFocus(Qt::TabFocusReason);
        TypeFromStart(form.ip, typed);
        QVERIFY(form.ip->MaskedText() != before);
        QVERIFY(form.ip->isModified());

        // Escape brings that text back and clears the modified state, so leaving is no longer
        // checked.
        QTest::keyClick(form.ip, Qt::Key_Escape);
        QCOMPARE(form.ip->MaskedText(), before);
        QVERIFY(!form.ip->isModified());

        BoxWatch watch;
        QTest::keyClick(form.ip, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.other);
        QCOMPARE(watch.count, 0);
    }

    void escapeReturnsToTheTextAtEntry()
    {
        Form form;
        QVERIFY(ShowActive(form.window));
        form.ip->setFocus(Qt::TabFocusReason);
        TypeFromStart(form.ip, QStringLiteral("10.0.0.1"));
        // Leaving with a complete address makes it the text to return to on the next entry.
        QTest::keyClick(form.ip, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.other);

        QTest::keyClick(form.other, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form.ip);
        TypeFromStart(form.ip, QStringLiteral("9"));
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("90 .0  .0  .1  "));
        QTest::keyClick(form.ip, Qt::Key_Escape);
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("10 .0  .0  .1  "));
    }

    void escapeAfterRefusalRestoresTextBeforeEdits()
    {
        Form form;
        QVERIFY(ShowActive(form.window));
        form.ip->SetProgramText(QStringLiteral("192.168.1.100"));
        form.ip->setFocus(Qt::TabFocusReason);
        // Position 8 is the first digit of the third group, and Delete blanks it.
        form.ip->setCursorPosition(8);
        QTest::keyClick(form.ip, Qt::Key_Delete);
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("192.168.   .100"));

        BoxWatch watch;
        QTest::keyClick(form.ip, Qt::Key_Tab);
        QCOMPARE(watch.count, 1);
        QTRY_COMPARE(QApplication::focusWidget(), form.ip);

        // The refusal kept the restore point. Escape brings back the program text, and the field
        // then leaves freely.
        QTest::keyClick(form.ip, Qt::Key_Escape);
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("192.168.1  .100"));
        QVERIFY(!form.ip->isModified());
        QTest::keyClick(form.ip, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.other);
        QCOMPARE(watch.count, 1);
    }

    void programTextWhileFocusedIsTheRestorePoint()
    {
        Form form;
        QVERIFY(ShowActive(form.window));
        form.ip->setFocus(Qt::TabFocusReason);
        TypeFromStart(form.ip, QStringLiteral("1"));
        // setText while the field has focus, even over a user edit, becomes the new restore point,
        // as SetProgramText does below.
        form.ip->setText(QStringLiteral("10.0.0.1"));
        TypeFromStart(form.ip, QStringLiteral("9"));
        QTest::keyClick(form.ip, Qt::Key_Escape);
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("10 .0  .0  .1  "));

        form.ip->SetProgramText(QStringLiteral("172.16.0.1"));
        TypeFromStart(form.ip, QStringLiteral("8"));
        QTest::keyClick(form.ip, Qt::Key_Escape);
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("172.16 .0  .1  "));
    }

    void escapeIsTheWindowsUnlessThereAreChanges()
    {
        Form form;
        // A window-wide Escape shortcut, to see which of the two gets the key.
        QShortcut shortcut(QKeySequence(Qt::Key_Escape), &form.window);
        QSignalSpy activated(&shortcut, &QShortcut::activated);
        QVERIFY(ShowActive(form.window));
        form.ip->SetProgramText(QStringLiteral("10.0.0.1"));
        form.ip->setFocus(Qt::TabFocusReason);

        // With nothing changed, the field lets Escape go to the window's shortcut.
        QTest::keyClick(form.ip, Qt::Key_Escape);
        QCOMPARE(activated.count(), 1);

        TypeFromStart(form.ip, QStringLiteral("9"));
        // With changes, the field takes Escape for itself to undo them, and the shortcut does not
        // fire.
        QTest::keyClick(form.ip, Qt::Key_Escape);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("10 .0  .0  .1  "));
    }

    void leavingTheWindowIsNotChecked_data()
    {
        QTest::addColumn<Away>("away");

        QTest::newRow("another window activated") << Away::OtherWindow;
        QTest::newRow("menu bar by keyboard") << Away::MenuBar;
        QTest::newRow("window closed") << Away::CloseWindow;
        QTest::newRow("field disabled") << Away::DisableField;
        QTest::newRow("field hidden") << Away::HideField;
        QTest::newRow("focus cleared") << Away::ClearFocus;
    }

    void leavingTheWindowIsNotChecked()
    {
        QFETCH(Away, away);

        Form form;
        QWidget second;
        // Gives the second window a widget that can take focus when the window is active.
        new QLineEdit(&second);
        QVERIFY(ShowActive(form.window));
        form.ip->setFocus(Qt::TabFocusReason);
        TypeFromStart(form.ip, QStringLiteral("192.168"));

        QSignalSpy refused(form.ip, &TIpEdit::InputRefused);
        BoxWatch watch;
        switch (away) {
        case Away::OtherWindow:
            QVERIFY(ShowActive(second));
            break;
        case Away::MenuBar:
            // What QMenuBar does when Alt gives it the keyboard.
            form.menuBar->setFocus(Qt::MenuBarFocusReason);
            break;
        case Away::CloseWindow:
            form.window.close();
            break;
        case Away::DisableField:
            form.ip->setEnabled(false);
            break;
        case Away::HideField:
            form.ip->hide();
            break;
        case Away::ClearFocus:
            form.ip->clearFocus();
            break;
        }
        // Gives any refusal a chance to show before checking that none did.
        LetEventsRun();
        QVERIFY(!form.ip->hasFocus());
        QCOMPARE(watch.count, 0);
        QCOMPARE(refused.count(), 0);
        // The unfinished text is kept as it was.
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("192.168.   .   "));

        // Back in its window, the field still holds the user's unfinished edit to account for.
        if (away == Away::OtherWindow) {
            QVERIFY(ShowActive(form.window));
            QTRY_COMPARE(QApplication::focusWidget(), form.ip);
            // Tab inside the window is checked again and refused. Escape then goes back to the
            // empty mask, the text before the edit.
            QTest::keyClick(form.ip, Qt::Key_Tab);
            QCOMPARE(watch.count, 1);
            QTRY_COMPARE(QApplication::focusWidget(), form.ip);
            QTest::keyClick(form.ip, Qt::Key_Escape);
            QCOMPARE(form.ip->MaskedText(), EmptyMask());
        }
    }

    void ipFieldTakesAsciiDigitsOnly()
    {
        Form form;
        QVERIFY(ShowActive(form.window));
        form.ip->setFocus(Qt::TabFocusReason);
        // An Arabic-Indic three, a superscript two, a letter, a minus and a slash each leave the
        // field untouched.
        for (const char* text : {"\u0663", "\u00b2", "a", "-", "/"})
            TypeText(form.ip, QString::fromUtf8(text));
        QCOMPARE(form.ip->MaskedText(), EmptyMask());

        QGuiApplication::clipboard()->setText(QString::fromUtf8("\u0661.\u0662.\u0663.\u0664"));
        // Pasted text without ASCII digits also leaves the field empty.
        QTest::keyClick(form.ip, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(form.ip->MaskedText(), EmptyMask());

        // Typed dots move on to the next group, so "10" lands in the fourth group.
        TypeFromStart(form.ip, QStringLiteral("7.8.9.10"));
        QCOMPARE(form.ip->MaskedText(), QStringLiteral("7  .8  .9  .10 "));
        QVERIFY(form.ip->IsComplete());
    }

    // dropped is what e_portKeyPress returns, and true means the key press is swallowed.
    void keyFilterDecides_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dropped");

        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        // Typed characters other than ASCII digits.
        QTest::newRow("letter") << int(Qt::Key_A) << none << "a" << true;
        QTest::newRow("capital") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << "A" << true;
        QTest::newRow("space") << int(Qt::Key_Space) << none << " " << true;
        QTest::newRow("minus") << int(Qt::Key_Minus) << none << "-" << true;
        // Unlike in the IP field, a dot is dropped here.
        QTest::newRow("dot") << int(Qt::Key_Period) << none << "." << true;
        QTest::newRow("e acute") << int(Qt::Key_Eacute) << none << QString::fromUtf8("\u00e9")
                                 << true;
        QTest::newRow("Arabic-Indic three")
            << int(Qt::Key_unknown) << none << QString::fromUtf8("\u0663") << true;
        QTest::newRow("superscript two")
            << int(Qt::Key_twosuperior) << none << QString::fromUtf8("\u00b2") << true;
        // Ctrl+Alt with a printable character, as AltGr sends it, counts as typing and is judged
        // by its text.
        QTest::newRow("AltGr as Ctrl+Alt")
            << int(Qt::Key_At) << (Qt::ControlModifier | Qt::AltModifier) << "@" << true;
        // A press whose text holds any non-digit is dropped whole, even when it starts with a
        // digit.
        QTest::newRow("digit then letter") << int(Qt::Key_1) << none << "1a" << true;
        // Digits and Backspace.
        QTest::newRow("0") << int(Qt::Key_0) << none << "0" << false;
        QTest::newRow("5") << int(Qt::Key_5) << none << "5" << false;
        QTest::newRow("9") << int(Qt::Key_9) << none << "9" << false;
        QTest::newRow("keypad 7") << int(Qt::Key_7) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << "7" << false;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b" << false;
        // Keys that type nothing.
        QTest::newRow("Left") << int(Qt::Key_Left) << none << "" << false;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << "" << false;
        QTest::newRow("Home") << int(Qt::Key_Home) << none << "" << false;
        QTest::newRow("End") << int(Qt::Key_End) << none << "" << false;
        // Control characters such as those of Delete, Tab and Return pass, so editing and moving
        // keep working.
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "\x7f" << false;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << false;
        QTest::newRow("Return") << int(Qt::Key_Return) << none << "\r" << false;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                               << "\r" << false;
        // Shortcuts, with the control character a keyboard sends and the letter a test sends.
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << "\x16" << false;
        QTest::newRow("Ctrl+V, letter") << int(Qt::Key_V) << ctrl << "v" << false;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "\x03" << false;
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << "a" << false;
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << "\x1a" << false;
        QTest::newRow("Ctrl+Shift+Z")
            << int(Qt::Key_Z) << (Qt::ControlModifier | Qt::ShiftModifier) << "Z" << false;
    }

    void keyFilterDecides()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, dropped);

        const TDigitKeyFilter filter;
        const QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        // Called directly on a built event, with no widget involved.
        QCOMPARE(filter.e_portKeyPress(&press), dropped);
    }

    void portFieldsTakeDigitsOnly()
    {
        QWidget window;
        TDigitKeyFilter filter;
        auto* port = new QLineEdit(&window);
        auto* version = new QLineEdit(&window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(port);
        window.layout()->addWidget(version);
        port->installEventFilter(&filter);
        version->installEventFilter(&filter);
        QVERIFY(ShowActive(window));

        port->setFocus(Qt::TabFocusReason);
        // Letters, the blank, the minus, the dot and Z are dropped, leaving 4501.
        QTest::keyClicks(port, QStringLiteral("4a5 0-1.Z"));
        TypeText(port, QString::fromUtf8("\u00e9"));
        TypeText(port, QString::fromUtf8("\u0663"));
        QCOMPARE(port->text(), QStringLiteral("4501"));
        QTest::keyClick(port, Qt::Key_Backspace);
        QCOMPARE(port->text(), QStringLiteral("450"));
        QTest::keyClick(port, Qt::Key_Home);
        QTest::keyClicks(port, QStringLiteral("9"));
        QTest::keyClick(port, Qt::Key_Delete);
        QCOMPARE(port->text(), QStringLiteral("950"));
        QTest::keyClick(port, Qt::Key_End);
        QTest::keyClick(port, Qt::Key_Left);
        QTest::keyClicks(port, QStringLiteral("2"));
        QCOMPARE(port->text(), QStringLiteral("9520"));
        // Ctrl+A and then 7 replaces the selection, and Ctrl+Z undoes it, so shortcuts still reach
        // the line edit.
        QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(port, QStringLiteral("7"));
        QCOMPARE(port->text(), QStringLiteral("7"));
        QTest::keyClick(port, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(port->text(), QStringLiteral("9520"));

        QTest::keyClick(port, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), version);
        // One filter serves both fields, and the version field loses its minus too.
        QTest::keyClicks(version, QStringLiteral("1-2"));
        QCOMPARE(version->text(), QStringLiteral("12"));
    }

    // A paste is not a key press with text, so letters get through this way.
    void pasteIntoPortFieldIsNotFiltered()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("12ab"));
        // Skipped where the clipboard keeps no text, since nothing could be pasted.
        if (clipboard->text() != QStringLiteral("12ab"))
            QSKIP("this platform keeps no clipboard text");

        QWidget window;
        TDigitKeyFilter filter;
        auto* port = new QLineEdit(&window);
        port->installEventFilter(&filter);
        QVERIFY(ShowActive(window));
        port->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(port, QStringLiteral("3"));
        QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(port->text(), QStringLiteral("312ab"));
    }

    void inputMethodCommitKeepsDigitsOnly()
    {
        QWidget window;
        TDigitKeyFilter filter;
        auto* port = new QLineEdit(&window);
        port->installEventFilter(&filter);
        QVERIFY(ShowActive(window));
        port->setFocus(Qt::TabFocusReason);

        // A composition is under way when the commit arrives.
        QInputMethodEvent composing(QStringLiteral("x"), {});
        QApplication::sendEvent(port, &composing);
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("4x5\u00e96"));
        QApplication::sendEvent(port, &commit);
        // Only the digits of the committed string are kept, so "4x5é6" gives 456.
        QCOMPARE(port->text(), QStringLiteral("456"));
    }
};

} // namespace qorvel

// Creates the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(qorvel::IpEditTest)
#include "ipedit_test.moc"
