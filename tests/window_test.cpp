// The main window, offscreen, against simulated modules on loopback.
#include "Messages.h"
#include "ModuleFile.h"
#include "QorvelVersion.h"
#include "Records.h"
#include "TDeviceListView.h"
#include "TForm1.h"
#include "TIpEdit.h"
#include "TSettingsPanel.h"
#include "TSimulator.h"
#include "support/TestOptions.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace qorvel;
using namespace qorvel::test;

namespace {

// What one message box showed, taken by TBoxCloser before it presses the box's Ok button, so a
// test can check text, icon, title and buttons after the box is gone.
struct TSeenBox
{
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
};

// Closes every message box that comes up, as a user would, and remembers what it said.
class TBoxCloser final : public QObject
{
public:
    // The timer fires only while this thread's event loop runs, for example inside QTRY_ macros,
    // QTest::qWait or the nested loop a modal QMessageBox runs while it is open. That nested loop
    // is why a box the window opens and waits on still gets closed.
    TBoxCloser()
    {
        Timer.setInterval(10);
        connect(&Timer, &QTimer::timeout, this, [this] {
            // A modal widget that is not a QMessageBox gives null here and is left alone.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Only a box that is on screen is recorded and pressed; one not yet shown is picked up
            // on a later tick.
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            // Recorded before the click, while the box still holds its text, icon and buttons.
            Seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
            // Pressing Ok ends the box as a user would. The tests compare Buttons with Ok alone,
            // so every box they expect offers Ok.
            box->button(QMessageBox::Ok)->click();
        });
        Timer.start();
    }
    // Appended in the order the boxes came up; tests wait on its size to know a box has appeared
    // and been closed.
    QList<TSeenBox> Seen;

private:
    // A member, so polling stops when the closer goes out of scope at the end of the test.
    QTimer Timer;
};

// The window, with its calls to the sound recorded and its row counts checked on every update.
class TTestForm final : public TForm1
{
public:
    using TForm1::TForm1;

    // Runs the base update first, then checks the list against the worker's records as they are at
    // this call. There may be no more rows than records, and each row's column 1 must equal the
    // Mac of the record at the same index. Any mismatch adds to Violations, and MaxRows keeps the
    // largest row count seen. Example: three rows against two records count one violation, and the
    // first two rows are still compared.
    void ShowDeviceCount() override
    {
        TForm1::ShowDeviceCount();
        auto* list = findChild<TDeviceListView*>("ListView1");
        // A copy of the records taken now; the rows are compared against this copy, not against
        // later arrivals.
        const std::vector<TDItem> devices = Worker().DevicesSnapshot();
        const int rows = list->model()->rowCount();
        MaxRows = std::max(MaxRows, rows);
        if (static_cast<std::size_t>(rows) > devices.size()) {
            ++Violations; // more rows than records
        }
        // Bounded by both counts, so rows beyond the records are not indexed; the check above has
        // already counted them.
        for (int row = 0; row < rows && static_cast<std::size_t>(row) < devices.size(); ++row) {
            // Column 1 holds the MAC text; column 0 carries only an icon, as
            // searchFillsRowsInArrivalOrder checks.
            const QString mac = list->model()->index(row, 1).data().toString();
            if (mac.toStdString() != devices[static_cast<std::size_t>(row)].Mac) {
                ++Violations; // a row of another list
            }
        }
    }
    // TForm1's Beep and Tone are not called; the calls are only counted here, so tests can check
    // how many there were.
    void Beep() override { ++Beeps; }
    void Tone(int hz, std::chrono::milliseconds length) override { Tones.emplace_back(hz, length); }
    // The file dialogs: every request is remembered, and FileAnswer is what the user picks.
    QString AskFileName(const TFileRequest& request) override
    {
        FileRequests.push_back(request);
        return FileAnswer;
    }

    // What the dialog hands back. An empty string is treated as a cancelled dialog:
    // saveSettingsWritesTheSelectedModulesRecord checks that nothing is written then.
    QString FileAnswer;
    std::vector<TFileRequest> FileRequests;
    // Rows that broke the check in ShowDeviceCount; tests expect zero.
    int Violations = 0;
    // The most rows seen at any update, so a test can check that the list never grew past the
    // number of modules.
    int MaxRows = 0;
    int Beeps = 0;
    std::vector<std::pair<int, std::chrono::milliseconds>> Tones;
};

} // namespace

// A Qt Test object: its private slots run as test functions in declaration order, cleanup runs
// after each, and a slot ending in _data supplies the rows for the slot of the same name.
class TWindowTest final : public QObject
{
    Q_OBJECT

private:
    // Replaced by Start for each test. It answers on a loopback port that the window is pointed
    // at.
    std::unique_ptr<TSimulator> Sim;
    // Declared after Sim, so it is destroyed before it, both here and in cleanup.
    std::unique_ptr<TTestForm> Form;

    // The old window goes first, so its worker is gone before the simulator it talks to is
    // replaced. Port 0 lets the system choose a free port, read back through Port(). The window is
    // then shown, exposed and made active, because the tests depend on focus, key clicks and mouse
    // clicks reaching it.
    void Start(TSimBehaviour behaviour = {}, TTimings timings = FastTimings())
    {
        Form.reset();
        Sim = std::make_unique<TSimulator>(std::move(behaviour));
        std::string error;
        QVERIFY2(Sim->Start("127.0.0.1", 0, error), error.c_str());
        Form = std::make_unique<TTestForm>(LoopbackOptions(Sim->Port(), timings));
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    }

    // Finds a control anywhere under the window by its object name. A missing name stops the whole
    // run with qFatal instead of handing back a null pointer.
    template <typename T> T* Child(const char* name) const
    {
        T* child = Form->findChild<T*>(name);
        if (child == nullptr) {
            qFatal("no control %s", name);
        }
        return child;
    }
    TDeviceListView* List() const { return Child<TDeviceListView>("ListView1"); }
    TSettingsPanel* Panel() const { return Child<TSettingsPanel>("PageControl1"); }
    // SpeedButton1 is Search, 2 is Settings and 3 is Exit, as the tests use them.
    QToolButton* Button(int n) const
    {
        return Child<QToolButton>(QStringLiteral("SpeedButton%1").arg(n).toLatin1().constData());
    }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(name); }
    TIpEdit* Ip(const char* name) const { return Child<TIpEdit>(name); }
    // Finds a radio button by its caption inside the named group box. qFatal does not return, so
    // no value is needed after the loop.
    QRadioButton* Choice(const char* group, const QString& text) const
    {
        for (QRadioButton* b : Child<QGroupBox>(group)->findChildren<QRadioButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        qFatal("no choice %s", qPrintable(text));
    }
    // Tab 1 is the second page of the settings panel.
    bool M2PPageVisible() const { return Panel()->isTabVisible(1); }
    int Rows() const { return List()->model()->rowCount(); }
    QString RowMac(int row) const { return List()->model()->index(row, 1).data().toString(); }

    void Click(QAbstractButton* button) const { QTest::mouseClick(button, Qt::LeftButton); }
    // Clicks Search and spins the event loop for up to 5 s until exactly expectedRows rows are
    // shown, so the worker's calls get delivered meanwhile.
    void Search(int expectedRows)
    {
        Click(Button(1));
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), expectedRows, 5000);
    }
    // A selection made in code, which sends the same selection signals a click would; the panel
    // follows them.
    void SelectRow(int row) const { List()->selectRow(row); }
    QMenu* Popup() const { return List()->PopupMenu1(); }
    // Separators are left out, so index n is the nth of the four entries.
    QList<QAction*> PopupItems() const
    {
        QList<QAction*> items;
        for (QAction* action : Popup()->actions()) {
            if (!action->isSeparator()) {
                items << action;
            }
        }
        return items;
    }
    // Which of Copy MAC, Save settings…, Load settings… and Export list… can be chosen.
    QList<bool> EnabledItems() const
    {
        QList<bool> enabled;
        for (QAction* action : PopupItems()) {
            enabled << action->isEnabled();
        }
        return enabled;
    }
    // The right click goes through the view's mouse handling, which selects the row under the
    // point. QTest's mouse click does not raise a context menu event, so one is sent afterwards at
    // the same spot.
    void RightClickRow(int row) const
    {
        const QPoint at = List()->visualRect(List()->model()->index(row, 1)).center();
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, List()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(List()->viewport(), &event);
    }
    // Hides the menu and waits until it is really hidden, so the next check starts from a closed
    // menu.
    void ClosePopup() const
    {
        Popup()->hide();
        QTRY_VERIFY(!Popup()->isVisible());
    }
    // A module file: module 0 of the simulator with every setting changed.
    static TDItem FileRecord(std::uint16_t flags)
    {
        TDItem item;
        item.Mac = "02:AB:CD:00:00:99"; // not written: the selected module keeps its own
        item.LIp = "192.0.2.77";
        item.Port = 4502;
        item.Subnet = "255.255.0.0";
        item.Gateway = "192.0.2.254";
        item.Flags = flags;
        item.Ip1 = "192.0.2.201";
        item.Port1 = 701;
        item.Ip2 = "192.0.2.202";
        item.Port2 = 702;
        item.Ip3 = "192.0.2.203";
        item.Port3 = 703;
        item.Ip4 = "192.0.2.204";
        item.Port4 = 704;
        item.Ver = "9-9"; // not shown: the panel keeps the module's
        return item;
    }
    // Gives the full path, ready for FileAnswer. The QFile closes when it goes out of scope, so
    // the content is on disk before the window reads it.
    QString WriteFile(const QTemporaryDir& dir, const QString& name, const std::string& content)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content.data(), static_cast<qint64>(content.size()));
        return file.fileName();
    }
    // An empty array when the file cannot be opened.
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // The folder the window is expected to offer in its dialogs: Documents when it exists,
    // otherwise the home folder.
    static QString DialogFolder()
    {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QDir(documents).exists() ? documents : QDir::homePath();
    }
    // Every datagram the simulator received that carries TagSetd, in order of arrival. Search
    // requests are skipped, so the count is the number of Settings sends.
    std::vector<std::string> SentSettings() const
    {
        std::vector<std::string> sent;
        for (const auto& d : Sim->Received()) {
            if (ReplyTag(SplitLines(d)) == TagSetd) {
                sent.push_back(d);
            }
        }
        return sent;
    }

private slots:
    // Runs after each test function. The window goes before the simulator, so the worker never
    // outlives the socket it sends to.
    void cleanup()
    {
        Form.reset();
        Sim.reset();
    }

    void startsEmptyWithSettingsDisabledOnTheNetworkPage()
    {
        Start();
        QCOMPARE(Rows(), 0);
        QVERIFY(!Button(2)->isEnabled());
        QVERIFY(Button(1)->isEnabled());
        QCOMPARE(Panel()->currentWidget(), Panel()->TabSheet1());
        QCOMPARE(Panel()->tabText(Panel()->currentIndex()), QString("Network"));
        // An empty address field shows only its mask: blanks and dots.
        QCOMPARE(Ip("e_LIp")->displayText(), QString("   .   .   .   "));
        // Static and DHCP; none of the panel's radio buttons is checked before a module is
        // selected.
        QCOMPARE(Child<QGroupBox>("e_IpCM")->findChildren<QRadioButton*>().size(), 2);
        for (QRadioButton* b : Panel()->findChildren<QRadioButton*>()) {
            QVERIFY(!b->isChecked());
        }
        QVERIFY(M2PPageVisible());
        QVERIFY(Ip("e_LIp")->isEnabled());
    }

    void windowIsLaidOutAsDrawn()
    {
        Start();
        QCOMPARE(Form->windowTitle(), QString("Qorvel v.") + Version);
        // A fixed size: the minimum equals the maximum, so the window cannot be resized.
        QVERIFY(Form->minimumSize() == Form->maximumSize());
        QCOMPARE(List()->geometry(), QRect(8, 16, 281, 409));
        QCOMPARE(Panel()->geometry(), QRect(304, 16, 385, 321));
        QCOMPARE(Button(1)->geometry(), QRect(480, 336, 64, 89));
        QCOMPARE(Button(2)->geometry(), QRect(552, 336, 65, 89));
        QCOMPARE(Button(3)->geometry(), QRect(624, 336, 65, 89));
        for (int n = 1; n <= 3; ++n) {
            QCOMPARE(Button(n)->focusPolicy(), Qt::NoFocus);
            QVERIFY(Button(n)->font().bold());
            QCOMPARE(Button(n)->iconSize(), QSize(64, 64));
        }
        QCOMPARE(List()->columnWidth(0), 20);
        QCOMPARE(List()->columnWidth(1), 250);
        QCOMPARE(List()->model()->headerData(1, Qt::Horizontal).toString(), QString("Mac"));
        QVERIFY(List()->model()->headerData(0, Qt::Horizontal).toString().isEmpty());
        QVERIFY(!List()->horizontalHeader()->sectionsClickable());
        QVERIFY(List()->showGrid());
        QCOMPARE(List()->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(List()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(List()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(List()->font().pixelSize(), 16);
        QCOMPARE(Form->font().pointSize(), 8);
        QCOMPARE(Ip("e_LIp")->geometry(), QRect(72, 88, 121, 21));
        QCOMPARE(Edit("e_Port4")->geometry(), QRect(280, 88, 57, 21));
        QCOMPARE(Child<QGroupBox>("e_OM")->geometry(), QRect(24, 168, 329, 33));
        QVERIFY(!Child<QCheckBox>("e_Server")->isEnabled());
        QVERIFY(Edit("e_Ver")->isReadOnly());
    }

    void everyTextIsWrittenAsGiven()
    {
        Start();
        QStringList texts;
        for (QLabel* l : Form->findChildren<QLabel*>()) {
            texts << l->text();
        }
        for (QAbstractButton* b : Form->findChildren<QAbstractButton*>()) {
            texts << b->text();
        }
        for (QGroupBox* g : Form->findChildren<QGroupBox*>()) {
            texts << g->title();
        }
        texts << Panel()->tabText(0) << Panel()->tabText(1);
        // Each caption has to be found among the labels, buttons, group titles or the two tab
        // captions, spelled exactly as listed.
        for (const char* expected : {"Search",       "Settings",      "Exit",
                                     "Network",      "M2P",           "Local IP",
                                     "Subnet",       "Gateway",       "Port",
                                     "IP Paired 1",  "Port Paired 1", "Ip Configuration Metod",
                                     "Static",       "DHCP",          "Operation Mode",
                                     "P2P",          "Server",        "O2.2 - comm fail",
                                     "Version",      "IP Paired 2",   "Port Paired 2",
                                     "IP Paired 3",  "Port Paired 3", "IP Paired 4",
                                     "Port Paired 4"}) {
            QVERIFY2(texts.contains(expected), expected);
        }
    }

    void searchFillsRowsInArrivalOrder()
    {
        // LowercaseMac makes the simulator send its MACs in lower case, and the rows show them as
        // they arrived.
        TSimBehaviour behaviour;
        behaviour.LowercaseMac = true;
        Start(behaviour);
        Search(3);
        QCOMPARE(RowMac(0), QString("02:ab:cd:00:00:01"));
        QCOMPARE(RowMac(1), QString("02:ab:cd:00:00:02"));
        QCOMPARE(RowMac(2), QString("02:ab:cd:00:00:03"));
        QVERIFY(List()->model()->index(0, 0).data().toString().isEmpty());
        QVERIFY(!List()->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());
        // One beep for the whole search, not one per module.
        QCOMPARE(Form->Beeps, 1);
        QVERIFY2(!Button(2)->isEnabled(), "nothing is selected yet");
        QCOMPARE(Form->Violations, 0);
    }

    void searchWhileAModuleIsShownEmptiesAtOnce()
    {
        // A 150 ms delay per answer, so nothing can arrive before the checks that follow the
        // click.
        TSimBehaviour behaviour;
        behaviour.Delay = 150ms;
        Start(behaviour);
        Search(3);
        SelectRow(1);
        QVERIFY(Button(2)->isEnabled());
        QCOMPARE(Edit("e_Ver")->text(), QString("1-4"));
        Click(Button(1));
        // Before any answer can have arrived:
        QCOMPARE(Rows(), 0);
        QVERIFY(!Button(2)->isEnabled());
        QCOMPARE(Ip("e_LIp")->displayText(), QString("   .   .   .   "));
        QVERIFY(Edit("e_port")->text().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 3, 5000);
    }

    void searchPressedAgainWhileAnswersArrive()
    {
        TSimBehaviour behaviour;
        // 400 modules at 2000 per second take about 200 ms to answer. Each press comes 25, 35, 45
        // or 55 ms after the last, so every search is cut short by the next one. The list must
        // empty at each press, end with exactly 400 rows, never grow past 400, and never show a
        // row of another list.
        behaviour.Modules = 400;
        behaviour.Rate = 2000; // 200 ms of answers
        Start(behaviour);
        for (int press = 0; press < 12; ++press) {
            Click(Button(1));
            QCOMPARE(Rows(), 0);
            QTest::qWait(25 + 10 * (press % 4));
        }
        QTRY_COMPARE_WITH_TIMEOUT(Rows(), 400, 20000);
        QCOMPARE(Form->Violations, 0);
        QVERIFY(Form->MaxRows <= 400);
    }

    // After focus moves to a checkbox, the selected row must still be painted with the Active
    // Highlight colour rather than an inactive one.
    void selectedRowKeepsTheHighlightWithoutFocus()
    {
        Start();
        Search(3);
        SelectRow(1);
        Child<QCheckBox>("e_O2")->setFocus();
        QTRY_VERIFY(!List()->hasFocus());
        const QImage image = List()->viewport()->grab().toImage();
        // Four pixels inside the right edge of the MAC column, so the sample falls on the cell's
        // background rather than its text; each sample is taken halfway down its row.
        const int x = List()->columnViewportPosition(1) + List()->columnWidth(1) - 4;
        const auto at = [&](int row) {
            return image.pixelColor(x,
                                    List()->rowViewportPosition(row) + List()->rowHeight(row) / 2);
        };
        QCOMPARE(at(1), List()->palette().color(QPalette::Active, QPalette::Highlight));
        QCOMPARE(at(0), List()->palette().color(QPalette::Active, QPalette::Base));
        // The custom draw hands back HighlightedText as the text colour for the selected row.
        QCOMPARE(List()->ListView1AdvancedCustomDrawItem(1).second,
                 List()->palette().color(QPalette::Active, QPalette::HighlightedText));
    }

    // One row per simulator module, with the panel state it should produce. m2pPage is whether the
    // second tab shows, m2pChoice whether the M2P radio button can be chosen, and addresses
    // whether the four local address fields are enabled.
    void flagCases_data()
    {
        QTest::addColumn<int>("index"); // module of the simulator
        QTest::addColumn<QString>("ipcm");
        QTest::addColumn<QString>("om");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("o2");
        QTest::addColumn<bool>("m2pPage");
        QTest::addColumn<bool>("m2pChoice");
        QTest::addColumn<bool>("addresses");
        QTest::newRow("server and M2P") << 0 << "Static"
                                        << "M2P" << true << false << true << true << true;
        QTest::newRow("DHCP alone") << 1 << "DHCP"
                                    << "P2P" << false << false << false << false << false;
        QTest::newRow("O2 comm fail") << 2 << "Static"
                                      << "P2P" << false << true << false << false << true;
    }
    // Selects one module and checks the radio buttons, checkboxes, page and enabling against the
    // data row, and the field values against the simulator's own record for that module.
    void flagCases()
    {
        QFETCH(int, index);
        QFETCH(QString, ipcm);
        QFETCH(QString, om);
        QFETCH(bool, server);
        QFETCH(bool, o2);
        QFETCH(bool, m2pPage);
        QFETCH(bool, m2pChoice);
        QFETCH(bool, addresses);
        Start();
        Search(3);
        SelectRow(index);
        const TDItem module = TSimulator::MakeModule(index, false);
        QVERIFY(Choice("e_IpCM", ipcm)->isChecked());
        QVERIFY(Choice("e_OM", om)->isChecked());
        QCOMPARE(Child<QCheckBox>("e_Server")->isChecked(), server);
        QCOMPARE(Child<QCheckBox>("e_O2")->isChecked(), o2);
        QCOMPARE(M2PPageVisible(), m2pPage);
        QCOMPARE(Choice("e_OM", "M2P")->isEnabled(), m2pChoice);
        for (const char* name : {"e_LIp", "e_subnet", "e_gateway", "e_port"}) {
            QCOMPARE(Child<QWidget>(name)->isEnabled(), addresses);
        }
        // Disabled or not, the fields show the module's values.
        QCOMPARE(Ip("e_LIp")->MaskedText().remove(' '), QString::fromStdString(module.LIp));
        QCOMPARE(Ip("e_subnet")->MaskedText().remove(' '), QString::fromStdString(module.Subnet));
        // The local port 4501 and the fourth paired port 604 are the same for all three data rows.
        QCOMPARE(Edit("e_port")->text(), QString("4501"));
        QCOMPARE(Edit("e_Port4")->text(), QString("604"));
        QCOMPARE(Edit("e_Ver")->text(), QString::fromStdString(module.Ver));
        QVERIFY(Button(2)->isEnabled());
    }

    // DHCP disables only the four local address fields; the paired addresses stay editable.
    // Choosing Static enables the four again.
    void dhcpClickDisablesTheAddressFields()
    {
        Start();
        Search(3);
        SelectRow(0);
        Click(Choice("e_IpCM", "DHCP"));
        for (const char* name : {"e_LIp", "e_subnet", "e_gateway", "e_port"}) {
            QVERIFY2(!Child<QWidget>(name)->isEnabled(), name);
        }
        QVERIFY(Ip("e_Ip1")->isEnabled());
        Click(Choice("e_IpCM", "Static"));
        for (const char* name : {"e_LIp", "e_subnet", "e_gateway", "e_port"}) {
            QVERIFY2(Child<QWidget>(name)->isEnabled(), name);
        }
    }

    // Letters, the minus sign, the dot and the space are all dropped, while backspace and digits
    // work. The version field is read-only, so typing into it changes nothing.
    void portFieldTakesDigitsOnly()
    {
        Start();
        Search(3);
        SelectRow(0);
        QLineEdit* port = Edit("e_port");
        QCOMPARE(port->text(), QString("4501"));
        port->setFocus();
        port->end(false);
        QTest::keyClicks(port, "x-. ");
        QCOMPARE(port->text(), QString("4501"));
        QTest::keyClick(port, Qt::Key_Backspace);
        QCOMPARE(port->text(), QString("450"));
        QTest::keyClicks(port, "2");
        QCOMPARE(port->text(), QString("4502"));
        QLineEdit* ver = Edit("e_Ver");
        QTest::keyClicks(ver, "abc");
        QCOMPARE(ver->text(), QString("1-3"));
    }

    // Changing the selection refills the panel, and clearing it blanks the addresses, ports and
    // radio buttons and disables Settings. The version text, the Server checkbox and the second
    // page are left as the last module set them.
    void selectionMovesAndGoesAway()
    {
        Start();
        Search(3);
        SelectRow(0);
        QCOMPARE(Edit("e_Ver")->text(), QString("1-3"));
        SelectRow(1);
        QCOMPARE(Edit("e_Ver")->text(), QString("1-4"));
        QCOMPARE(Ip("e_LIp")->MaskedText().remove(' '), QString("192.0.2.11"));
        QVERIFY(Choice("e_IpCM", "DHCP")->isChecked());
        SelectRow(0);
        QVERIFY(Child<QCheckBox>("e_Server")->isChecked());
        List()->clearSelection();
        QVERIFY(!Button(2)->isEnabled());
        QCOMPARE(Ip("e_LIp")->displayText(), QString("   .   .   .   "));
        QVERIFY(Edit("e_Port1")->text().isEmpty());
        for (QRadioButton* b : Panel()->findChildren<QRadioButton*>()) {
            QVERIFY(!b->isChecked());
        }
        // What the clearing leaves as it was.
        QCOMPARE(Edit("e_Ver")->text(), QString("1-3"));
        QVERIFY(Child<QCheckBox>("e_Server")->isChecked());
        QVERIFY(M2PPageVisible());
    }

    // The panel follows the selection only; moving the current index with NoUpdate changes neither
    // the panel nor Settings.
    void focusAloneDoesNotChangeWhatIsShown()
    {
        Start();
        Search(3);
        SelectRow(0);
        // The current row moves without the selection.
        List()->selectionModel()->setCurrentIndex(List()->model()->index(2, 1),
                                                  QItemSelectionModel::NoUpdate);
        QCOMPARE(Edit("e_Ver")->text(), QString("1-3"));
        QVERIFY(Button(2)->isEnabled());
    }

    // selectAll before typing replaces the whole field. On success one box with Ok only is shown
    // and one 1000 Hz tone plays. The panel keeps what was typed, and the worker's record takes
    // the new address while the row's MAC stays as it was.
    void settingsWritesTheEditedValues()
    {
        Start();
        Search(3);
        SelectRow(0);
        TIpEdit* lip = Ip("e_LIp");
        lip->setFocus();
        lip->selectAll();
        QTest::keyClicks(lip, "192.0.2.77");
        QLineEdit* port1 = Edit("e_Port1");
        port1->setFocus(Qt::TabFocusReason);
        port1->selectAll();
        QTest::keyClicks(port1, "4601");
        TBoxCloser closer;
        Click(Button(2));
        QTRY_COMPARE_WITH_TIMEOUT(closer.Seen.size(), 1, 5000);
        QCOMPARE(closer.Seen[0].Text, QString("Parameters updated successfully!"));
        QCOMPARE(closer.Seen[0].Icon, QMessageBox::Information);
        QVERIFY(closer.Seen[0].Title.isEmpty());
        QCOMPARE(closer.Seen[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Worked out by hand from the record table.
        const std::string expected = ":100000005345544402ABCD000001C000024D119590\n"
                                     ":10001000FFFFFF00C00002018200C000026511F96D\n"
                                     ":10002000C0000298025AC0000299025B0000000062\n"
                                     ":10003000C000029A025C0000000000000000000006\n"
                                     ":00000001FF\n";
        QCOMPARE(SentSettings(), std::vector<std::string>{expected});
        QCOMPARE(Form->Tones.size(), std::size_t(1));
        QCOMPARE(Form->Tones[0].first, 1000);
        QCOMPARE(lip->MaskedText().remove(' '), QString("192.0.2.77"));
        QCOMPARE(port1->text(), QString("4601"));
        QCOMPARE(Edit("e_Ver")->text(), QString("1-3"));
        QCOMPARE(RowMac(0), QString("02:AB:CD:00:00:01"));
        QCOMPARE(Form->Worker().DeviceAt(0)->LIp, std::string("192.0.2.77"));
    }

    void settingsWithoutAnswerShowsTheError()
    {
        // NoConfirm: the simulator never confirms a settings request.
        TSimBehaviour behaviour;
        behaviour.NoConfirm = true;
        Start(behaviour);
        Search(3);
        SelectRow(1);
        const auto before = Form->Worker().DevicesSnapshot();
        Edit("e_Port1")->setText("4601");
        TBoxCloser closer;
        Click(Button(2));
        QTRY_COMPARE_WITH_TIMEOUT(closer.Seen.size(), 1, 5000);
        QCOMPARE(closer.Seen[0].Text, QString("Parameter update error!"));
        QCOMPARE(closer.Seen[0].Icon, QMessageBox::Critical);
        QVERIFY(closer.Seen[0].Title.isEmpty());
        // No confirmation means the worker's records stay as they were, no tone plays, and the
        // request is sent only once.
        QCOMPARE(Form->Worker().DevicesSnapshot(), before);
        QVERIFY(Form->Tones.empty());
        QCOMPARE(SentSettings().size(), std::size_t(1));
    }

    // Each row gives a field, the text put into it and the message the Settings press must show.
    void refusedValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("half-typed address, focus in it")
            << "e_Ip1"
            << "192.168"
            << "IP Paired 1: the address is incomplete. Each of its four groups needs a number "
               "from 0 to 255.";
        QTest::newRow("300 in a group") << "e_gateway"
                                        << "300.0.2.1"
                                        << "Gateway: each of the four groups must be a number "
                                           "from 0 to 255.";
        QTest::newRow("70000 in a port") << "e_Port1"
                                         << "70000"
                                         << "Port Paired 1: the port must be a number from 0 to "
                                            "65535.";
        QTest::newRow("pasted letters in a port") << "e_port"
                                                  << "12ab"
                                                  << "Port: the port must be a number from 0 "
                                                     "to 65535.";
    }
    // An address field gets its text as keystrokes; other fields get it inserted directly, as a
    // paste would. The press must show exactly one box with the field's message, give focus back
    // to the field, and send nothing within 300 ms.
    void refusedValues()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Start();
        Search(3);
        SelectRow(0);
        auto* edit = Child<QLineEdit>(field.toLatin1().constData());
        edit->setFocus();
        edit->selectAll();
        if (qobject_cast<TIpEdit*>(edit) != nullptr) {
            QTest::keyClicks(edit, typed);
        } else {
            edit->insert(typed); // as a paste would: the key filter sees no keys
        }
        QVERIFY(edit->hasFocus());
        TBoxCloser closer;
        Click(Button(2));
        QTRY_COMPARE(closer.Seen.size(), 1);
        QCOMPARE(closer.Seen[0].Text, message);
        QTRY_VERIFY(edit->hasFocus());
        QTest::qWait(300);
        QVERIFY(SentSettings().empty());
        QCOMPARE(closer.Seen.size(), 1);
    }

    // Checks the four captions and the menu font, then which entries are enabled in four states:
    // an empty list, a list with no selection opened by Shift+F10, a row chosen by right click or
    // by the menu key, and a list just emptied by a new search.
    void popupMenuEntriesFollowTheSelectionAndTheList()
    {
        Start();
        QStringList captions;
        for (QAction* action : PopupItems()) {
            captions << action->text();
        }
        QCOMPARE(captions, (QStringList{"Copy MAC", "Save settings\u2026", "Load settings\u2026",
                                        "Export list\u2026"}));
        QCOMPARE(Popup()->font(), Form->font());

        // No list: nothing to choose.
        QContextMenuEvent event(QContextMenuEvent::Mouse, {40, 40},
                                List()->viewport()->mapToGlobal(QPoint(40, 40)));
        QApplication::sendEvent(List()->viewport(), &event);
        QTRY_VERIFY(Popup()->isVisible());
        // Opened by mouse, the menu appears at the point that was clicked.
        QCOMPARE(Popup()->pos(), List()->viewport()->mapToGlobal(QPoint(40, 40)));
        QCOMPARE(EnabledItems(), (QList<bool>{false, false, false, false}));
        ClosePopup();

        // A list without a selection, from the keyboard: only Export list.
        Search(3);
        List()->setFocus();
        QTest::keyClick(List(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(Popup()->isVisible());
        QCOMPARE(EnabledItems(), (QList<bool>{false, false, false, true}));
        ClosePopup();

        // A right click selects the row it is on; the menu key opens the menu below the row.
        RightClickRow(2);
        QTRY_VERIFY(Popup()->isVisible());
        QCOMPARE(List()->SelectedRow(), std::optional<std::size_t>(2));
        QCOMPARE(Edit("e_Ver")->text(), QString("2-0"));
        QCOMPARE(EnabledItems(), (QList<bool>{true, true, true, true}));
        ClosePopup();
        SelectRow(1);
        QTest::keyClick(List(), Qt::Key_Menu);
        QTRY_VERIFY(Popup()->isVisible());
        const QRect row = List()->visualRect(List()->model()->index(1, 1));
        // Opened by the menu key, the menu appears at the bottom-left corner of the selected row.
        QCOMPARE(Popup()->pos(), List()->viewport()->mapToGlobal(row.bottomLeft()));
        QCOMPARE(EnabledItems(), (QList<bool>{true, true, true, true}));
        ClosePopup();

        // A new search empties the list again.
        Click(Button(1));
        QTest::keyClick(List(), Qt::Key_Menu);
        QTRY_VERIFY(Popup()->isVisible());
        QCOMPARE(EnabledItems(), (QList<bool>{false, false, false, false}));
        ClosePopup();
    }

    // The clipboard gets the MAC as the module sent it, in lower case here.
    void copyMacTakesTheMacAsTheModuleSentIt()
    {
        TSimBehaviour behaviour;
        behaviour.LowercaseMac = true;
        Start(behaviour);
        Search(3);
        SelectRow(1);
        List()->CopyMac1()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("02:ab:cd:00:00:02"));
    }

    // Save writes the worker's record for the selected row, not what is typed in the panel, and
    // the file reads back as the simulator's module 2. The name offered is the MAC with dashes for
    // colons, in DialogFolder. A cancelled dialog writes nothing and shows no box. A missing
    // folder brings one Warning box that names the path with native separators.
    void saveSettingsWritesTheSelectedModulesRecord()
    {
        Start();
        Search(3);
        SelectRow(2);
        Edit("e_Port1")->setText("4601"); // typed, not the module's: not saved
        QTemporaryDir dir;
        Form->FileAnswer = dir.filePath("saved.json");
        TBoxCloser closer;
        List()->SaveSettings1()->trigger();
        QCOMPARE(Form->FileRequests.size(), std::size_t(1));
        const auto& asked = Form->FileRequests[0];
        QVERIFY(asked.Kind == TForm1::TFileRequest::TKind::Save);
        QCOMPARE(asked.Suggested, QDir(DialogFolder()).filePath("02-AB-CD-00-00-03.json"));
        QCOMPARE(ReadAll(Form->FileAnswer).toStdString(),
                 RecordJson(*Form->Worker().DeviceAt(2)) + "\n");
        const TRecordRead read = ReadModuleFile(Form->FileAnswer);
        QVERIFY(read.Record.has_value());
        QCOMPARE(*read.Record, TSimulator::MakeModule(2, false));

        // Cancelled: nothing is written. A folder that is not there: the box says so.
        Form->FileAnswer.clear();
        List()->SaveSettings1()->trigger();
        Form->FileAnswer = dir.filePath("none/saved.json");
        List()->SaveSettings1()->trigger();
        QTRY_COMPARE(closer.Seen.size(), 1);
        QVERIFY2(closer.Seen[0].Text.startsWith("The settings cannot be saved to \"" +
                                                QDir::toNativeSeparators(Form->FileAnswer) +
                                                "\":\n"),
                 qPrintable(closer.Seen[0].Text));
        QCOMPARE(closer.Seen[0].Icon, QMessageBox::Warning);
        // Only the first save left a file: the cancelled one and the failed one wrote nothing.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.json"});
    }

    // Each row gives a file whose flags are the opposite of the selected module's, so every radio
    // button and checkbox has to change when the file is loaded.
    void loadSettingsFillsThePanelAndSettingsSendsThem_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<bool>("m2p");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("o2");
        // Row 0 is a static M2P server, row 1 a DHCP module: the file turns each around.
        QTest::newRow("server module, DHCP P2P file")
            << 0 << int(FlagDhcp | FlagO2CommFail) << true << false << false << true;
        QTest::newRow("DHCP module, static M2P server file")
            << 1 << int(FlagServer | FlagM2P) << false << true << true << false;
    }
    // Loading fills the panel from the file, but the version field keeps the module's own. The
    // second page and the M2P choice follow the file's Server flag, and the local address fields
    // follow its DHCP flag. Nothing is sent and the worker's record stays as it was until Settings
    // is pressed. Then the file's values go out with the module's MAC and version, and the
    // simulator stores them.
    void loadSettingsFillsThePanelAndSettingsSendsThem()
    {
        QFETCH(int, row);
        QFETCH(int, flags);
        QFETCH(bool, dhcp);
        QFETCH(bool, m2p);
        QFETCH(bool, server);
        QFETCH(bool, o2);
        Start();
        Search(3);
        SelectRow(row);
        const TDItem module = *Form->Worker().DeviceAt(static_cast<std::size_t>(row));
        const TDItem file = FileRecord(static_cast<std::uint16_t>(flags));
        QTemporaryDir dir;
        Form->FileAnswer = WriteFile(dir, "prepared.json", RecordJson(file) + "\n");
        List()->LoadSettings1()->trigger();
        QCOMPARE(Form->FileRequests.size(), std::size_t(1));
        QVERIFY(Form->FileRequests[0].Kind == TForm1::TFileRequest::TKind::Open);
        QCOMPARE(Form->FileRequests[0].Suggested, DialogFolder());

        QCOMPARE(Ip("e_LIp")->MaskedText().remove(' '), QString("192.0.2.77"));
        QCOMPARE(Edit("e_port")->text(), QString("4502"));
        QCOMPARE(Ip("e_subnet")->MaskedText().remove(' '), QString("255.255.0.0"));
        QCOMPARE(Ip("e_gateway")->MaskedText().remove(' '), QString("192.0.2.254"));
        QCOMPARE(Ip("e_Ip4")->MaskedText().remove(' '), QString("192.0.2.204"));
        QCOMPARE(Edit("e_Port4")->text(), QString("704"));
        QCOMPARE(Choice("e_IpCM", "DHCP")->isChecked(), dhcp);
        QCOMPARE(Choice("e_IpCM", "Static")->isChecked(), !dhcp);
        QCOMPARE(Choice("e_OM", "M2P")->isChecked(), m2p);
        QCOMPARE(Child<QCheckBox>("e_Server")->isChecked(), server);
        QCOMPARE(Child<QCheckBox>("e_O2")->isChecked(), o2);
        QCOMPARE(M2PPageVisible(), server);
        QCOMPARE(Choice("e_OM", "M2P")->isEnabled(), server);
        QCOMPARE(Ip("e_LIp")->isEnabled(), !dhcp);
        QCOMPARE(Edit("e_Ver")->text(), QString::fromStdString(module.Ver));
        QTest::qWait(100);
        QVERIFY2(SentSettings().empty(), "nothing goes before Settings is pressed");
        QCOMPARE(Form->Worker().DeviceAt(static_cast<std::size_t>(row)), module);

        TBoxCloser closer;
        Click(Button(2));
        QTRY_COMPARE_WITH_TIMEOUT(closer.Seen.size(), 1, 5000);
        QCOMPARE(closer.Seen[0].Text, QString("Parameters updated successfully!"));
        TDItem expected = file;
        expected.Mac = module.Mac;
        expected.Ver = module.Ver;
        QCOMPARE(SentSettings(),
                 std::vector<std::string>{BuildSettingsRequest(SnapshotFromItem(expected))});
        QCOMPARE(Sim->Modules()[static_cast<std::size_t>(row)], expected);
        QCOMPARE(Edit("e_Ver")->text(), QString::fromStdString(module.Ver));
    }

    // Each row gives the file content, or "-" for no file at all, and the reason that must follow
    // the path in the box.
    void badFileLeavesThePanelAsItWas_data()
    {
        QTest::addColumn<QString>("content"); // "-": no file at all
        QTest::addColumn<QString>("problem");
        QTest::newRow("not JSON") << "Port=4501"
                                  << "It is not JSON: illegal value at line 1, column 2";
        QTest::newRow("port out of range")
            << QString::fromStdString(RecordJson(FileRecord(0))).replace("4502", "70000")
            << "Port: \"70000\" is not a port; it needs a number from 0 to 65535";
        QTest::newRow("missing key")
            << QString::fromStdString(RecordJson(FileRecord(0))).replace("\"Port4\":704,", "")
            << "Port4: missing; a module file gives every setting";
        QTest::newRow("no file") << "-"
                                 << "It cannot be read: No such file or directory";
    }
    // A file that cannot be used brings one Warning box with no title. The panel values, including
    // the port typed before, stay as they were, the version and the Settings button do not change,
    // and nothing is sent.
    void badFileLeavesThePanelAsItWas()
    {
        QFETCH(QString, content);
        QFETCH(QString, problem);
        Start();
        Search(3);
        SelectRow(0);
        Edit("e_Port1")->setText("4601"); // typed before: kept as well
        const SettingsSnapshot before = Panel()->TakeValues();
        QTemporaryDir dir;
        Form->FileAnswer = content == "-" ? dir.filePath("prepared.json")
                                          : WriteFile(dir, "prepared.json", content.toStdString());
        TBoxCloser closer;
        List()->LoadSettings1()->trigger();
        QTRY_COMPARE(closer.Seen.size(), 1);
        QCOMPARE(closer.Seen[0].Text, "The settings cannot be loaded from \"" +
                                          QDir::toNativeSeparators(Form->FileAnswer) + "\":\n" +
                                          problem);
        QCOMPARE(closer.Seen[0].Icon, QMessageBox::Warning);
        QVERIFY(closer.Seen[0].Title.isEmpty());
        QVERIFY(Panel()->TakeValues() == before);
        QCOMPARE(Edit("e_Ver")->text(), QString("1-3"));
        QVERIFY(Button(2)->isEnabled());
        QTest::qWait(100);
        QVERIFY(SentSettings().empty());
    }

    // The CSV matches the simulator's five modules. Its six CRLF line ends are one header line and
    // five rows.
    void exportListWritesEveryRow()
    {
        TSimBehaviour behaviour;
        behaviour.Modules = 5;
        Start(behaviour);
        Search(5);
        QTemporaryDir dir;
        Form->FileAnswer = dir.filePath("site.csv");
        List()->ExportList1()->trigger();
        QCOMPARE(Form->FileRequests.size(), std::size_t(1));
        QCOMPARE(Form->FileRequests[0].Suggested, QDir(DialogFolder()).filePath("modules.csv"));
        const QByteArray csv = ReadAll(Form->FileAnswer);
        QCOMPARE(csv.toStdString(), RecordsCsv(Sim->Modules()));
        QCOMPARE(csv.count("\r\n"), 6);
        QVERIFY(csv.startsWith("Mac,LIp,Port,"));
    }

    // TTimings{} is used instead of the fast test timings. Exit must hide the window at once, and
    // destroying it must not wait for the search to end.
    void exitDuringASearchEndsTheProgram()
    {
        TSimBehaviour behaviour;
        behaviour.Chatter = 20ms; // the search would never end by itself
        Start(behaviour, TTimings{});
        Click(Button(1));
        QTRY_COMPARE(Rows(), 3);
        QElapsedTimer clock;
        clock.start();
        Click(Button(3));
        QVERIFY(!Form->isVisible());
        Form.reset();
        QVERIFY2(clock.elapsed() < 2500, "closing waited for the search to end");
    }

    // Fifty runs, each waiting 0, 5, 10, 15 or 20 ms after the click, so the window is destroyed
    // at different points of the search. Each run must finish within 3 s.
    void closingWhileANotificationWaitsNeverDeadlocks()
    {
        TSimBehaviour behaviour;
        behaviour.Modules = 20;
        for (int run = 0; run < 50; ++run) {
            Start(behaviour);
            Click(Button(1));
            // No events run: the worker's calls wait for this thread, which now destroys the
            // window.
            QThread::msleep(static_cast<unsigned long>(run % 5) * 5);
            QElapsedTimer clock;
            clock.start();
            Form.reset();
            QVERIFY2(clock.elapsed() < 3000, qPrintable(QStringLiteral("run %1").arg(run)));
        }
    }

    // With the full confirmation wait and a module that never confirms, Exit must close the window
    // within 1.5 s. No outcome box may come up afterwards, and only the one request is sent.
    void exitWhileAnUpdateWaitsEndsAtOnceAndShowsNothing()
    {
        TSimBehaviour behaviour;
        behaviour.NoConfirm = true;
        TTimings timings = FastTimings();
        timings.ConfirmationWait = TTimings{}.ConfirmationWait; // the real 5 s
        Start(behaviour, timings);
        Search(3);
        SelectRow(0);
        TBoxCloser closer;
        Click(Button(2));
        QTRY_COMPARE(SentSettings().size(), std::size_t(1));
        QElapsedTimer clock;
        clock.start();
        Click(Button(3));
        QVERIFY(!Form->isVisible());
        Form.reset();
        QVERIFY2(clock.elapsed() < 1500, "closing waited for the confirmation");
        QTest::qWait(100);
        QVERIFY2(closer.Seen.isEmpty(), "an outcome box came up after Exit");
        QCOMPARE(SentSettings().size(), std::size_t(1));
    }

    // The confirmation is held back 800 ms so that it arrives after the user has moved to row 2.
    // It must not refill the panel from row 0, and the next Settings sends the typed port to row
    // 2's module.
    void aConfirmationKeepsWhatIsTypedOnAnotherRow()
    {
        TSimBehaviour behaviour;
        behaviour.ConfirmDelay = 800ms;
        Start(behaviour);
        Search(3);
        SelectRow(0);
        TBoxCloser closer;
        Click(Button(2));
        QTRY_COMPARE(SentSettings().size(), std::size_t(1));
        // While row 0's confirmation is on its way, the user goes on to row 2 and types a port.
        SelectRow(2);
        QLineEdit* port = Edit("e_port");
        port->setFocus();
        port->selectAll();
        QTest::keyClicks(port, "4999");
        QTRY_COMPARE_WITH_TIMEOUT(closer.Seen.size(), 1, 5000);
        QCOMPARE(closer.Seen[0].Text, QString("Parameters updated successfully!"));
        QCOMPARE(port->text(), QString("4999"));
        QCOMPARE(Edit("e_Ver")->text(), QString("2-0")); // the panel still shows row 2
        // The next Settings sends what was typed, to row 2's module.
        Click(Button(2));
        QTRY_COMPARE_WITH_TIMEOUT(closer.Seen.size(), 2, 5000);
        const std::vector<std::string> sent = SentSettings();
        QCOMPARE(sent.size(), std::size_t(2));
        const std::optional<TDItem> request = ReadSettingsRequest(SplitLines(sent[1]));
        QVERIFY(request.has_value());
        QCOMPARE(request->Mac, std::string("02:AB:CD:00:00:03"));
        QCOMPARE(request->Port, std::uint16_t(4999));
    }

    // The test calls TakeSnapshot itself, as the worker would. A refused value comes back at once
    // with its message and no box open during the call; the box with the same text comes
    // afterwards, and focus returns to the field.
    void aValueRefusedWhenTheUpdateBeginsIsToldAfterTheCall()
    {
        Start();
        Search(3);
        SelectRow(0);
        Edit("e_Port1")->setText("70000");
        TBoxCloser closer;
        // The worker's call returns at once, with no box open while the worker waits for it.
        const THostSnapshot snapshot = Form->TakeSnapshot();
        QCOMPARE(snapshot.Status, THostSnapshot::TStatus::Refused);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(QString::fromStdString(snapshot.Refusal),
                 QString("Port Paired 1: the port must be a number from 0 to 65535."));
        QTRY_COMPARE(closer.Seen.size(), 1);
        QCOMPARE(closer.Seen[0].Text, QString::fromStdString(snapshot.Refusal));
        QTRY_VERIFY(Edit("e_Port1")->hasFocus());
    }
};

// Creates the application object and runs the test slots. The moc include follows because
// TWindowTest declares Q_OBJECT in this .cpp file.
QTEST_MAIN(TWindowTest)
#include "window_test.moc"
