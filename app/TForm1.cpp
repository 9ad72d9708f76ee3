#include "TForm1.h"

#include "QorvelVersion.h"
#include "TArtwork.h"
#include "TDeviceListView.h"
#include "TSettingsPanel.h"

#include "ModuleFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

namespace qorvel {
namespace {

// The window's client area: its outer size of 722 x 476 less a usual frame.
constexpr QSize ClientSize(722 - 2 * 8, 476 - 30 - 8);

const QString ModuleFileFilter = QStringLiteral("Module settings (*.json);;All files (*)");

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Where the file dialogs start: the user's documents folder, or home where there is none.
QString Documents()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

QString InDocuments(const QString& name)
{
    return QDir(Documents()).filePath(name);
}

} // namespace

TForm1::TForm1(TListThrdOptions options, QWidget* parent) : QWidget(parent)
{
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Qorvel v.") + Version);
    move(266, 146);
    setFixedSize(ClientSize);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    QFont font;
    font.setFamilies(
        {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    setFont(font);

    ListView1 = new TDeviceListView(
        [this](std::size_t row) {
            return ListThrd ? ListThrd->DeviceAt(row) : std::optional<TDItem>();
        },
        this);
    ListView1->setGeometry(8, 16, 281, 409);
    ListView1->Model().SetRowPicture(RenderArtwork(":/folder_closed.svg", 16));
    connect(ListView1, &TDeviceListView::ListView1Change, this,
            [this](std::optional<std::size_t> row) { ListView1Change(row); });
    connect(ListView1->CopyMac1(), &QAction::triggered, this, [this] { CopyMac1Click(); });
    connect(ListView1->SaveSettings1(), &QAction::triggered, this,
            [this] { SaveSettings1Click(); });
    connect(ListView1->LoadSettings1(), &QAction::triggered, this,
            [this] { LoadSettings1Click(); });
    connect(ListView1->ExportList1(), &QAction::triggered, this, [this] { ExportList1Click(); });

    PageControl1 = new TSettingsPanel(this);
    PageControl1->setGeometry(304, 16, 385, 321);
    setTabOrder(ListView1, PageControl1);

    SpeedButton1 = AddSpeedButton("SpeedButton1", {480, 336, 64, 89}, "Search", ":/search.svg");
    SpeedButton2 = AddSpeedButton("SpeedButton2", {552, 336, 65, 89}, "Settings", ":/settings.svg");
    SpeedButton3 = AddSpeedButton("SpeedButton3", {624, 336, 65, 89}, "Exit", ":/exit.svg");
    SpeedButton2->setEnabled(false);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });

    ListView1->setFocus();
    FormCreate(std::move(options));
}

TForm1::~TForm1()
{
    FormDestroy();
}

QToolButton* TForm1::AddSpeedButton(const char* name, QRect geometry, const QString& caption,
                                    const QString& picture)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setText(caption);
    button->setIcon(QIcon(RenderArtwork(picture, 64)));
    button->setIconSize(QSize(64, 64));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    QFont bold = font();
    bold.setBold(true);
    button->setFont(bold);
    return button;
}

void TForm1::FormCreate(TListThrdOptions options)
{
    ListThrd = std::make_unique<TListThrd>(*this, std::move(options));
}

void TForm1::closeEvent(QCloseEvent* event)
{
    Closing = true;
    if (ListThrd) {
        ListThrd->RequestStop();
    }
    QWidget::closeEvent(event);
}

void TForm1::FormDestroy()
{
    Closing = true;
    // Every control is still alive here, and the worker's pending calls keep running while it
    // winds down, so neither thread waits for the other.
    if (ListThrd) {
        ListThrd->Stop();
        ListThrd.reset();
    }
}

void TForm1::SpeedButton1Click()
{
    SpeedButton2->setEnabled(false);
    // The rows go before the worker replaces the list, and counts of the list being replaced
    // are no longer taken (see TListThrd::DeviceCountFor).
    ListView1->Model().Clear();
    ListView1Change(std::nullopt);
    SearchPress = ListThrd->RequestSearch();
}

void TForm1::SpeedButton2Click()
{
    if (RefuseValues()) {
        return;
    }
    ListThrd->RequestSettings();
}

void TForm1::SpeedButton3Click()
{
    close();
}

void TForm1::CopyMac1Click()
{
    const auto row = ListView1->SelectedRow();
    if (const auto item = row ? ListThrd->DeviceAt(*row) : std::nullopt) {
        QGuiApplication::clipboard()->setText(Latin1(item->Mac));
    }
}

void TForm1::SaveSettings1Click()
{
    const auto row = ListView1->SelectedRow();
    // The module's record as the worker holds it, not what may have been typed since.
    const auto item = row ? ListThrd->DeviceAt(*row) : std::nullopt;
    if (!item) {
        return;
    }
    // A MAC is the module's own text; a damaged one makes no file name.
    const QString name = ParseMac(item->Mac) ? Latin1(item->Mac).replace(':', '-') + ".json"
                                             : QStringLiteral("module.json");
    const QString path = AskFileName({TFileRequest::TKind::Save, QStringLiteral("Save settings"),
                                      InDocuments(name), ModuleFileFilter});
    if (!path.isEmpty()) {
        WriteWholeFile(path, RecordJson(*item) + "\n", QStringLiteral("The settings"));
    }
}

void TForm1::LoadSettings1Click()
{
    const auto row = ListView1->SelectedRow();
    const auto module = row ? ListThrd->DeviceAt(*row) : std::nullopt;
    if (!module) {
        return;
    }
    const QString path = AskFileName({TFileRequest::TKind::Open, QStringLiteral("Load settings"),
                                      Documents(), ModuleFileFilter});
    if (path.isEmpty()) {
        return;
    }
    const TRecordRead read = ReadModuleFile(path);
    if (!read.Record) {
        ShowFileProblem(QStringLiteral("The settings cannot be loaded from"), path,
                        QString::fromStdString(read.Problem));
        return;
    }
    // The file's settings for the selected module, which keeps its MAC and version. Server is
    // the file's too, though nobody can change it by hand: the same file then makes the same
    // request here as with qorvel-cli set --from, and a replacement module gets the role of
    // the one it replaces. The module's confirmation shows what it took.
    TDItem shown = *read.Record;
    shown.Mac = module->Mac;
    shown.Ver = module->Ver;
    PageControl1->ShowRecord(shown);
}

void TForm1::ExportList1Click()
{
    // The rows the window shows; the worker may hold more of a search still running.
    std::vector<TDItem> rows = ListThrd->DevicesSnapshot();
    rows.resize(std::min(rows.size(), ListView1->Model().Count()));
    if (rows.empty()) {
        return;
    }
    const QString path = AskFileName({TFileRequest::TKind::Save, QStringLiteral("Export list"),
                                      InDocuments(QStringLiteral("modules.csv")),
                                      QStringLiteral("CSV (*.csv);;All files (*)")});
    if (!path.isEmpty()) {
        WriteWholeFile(path, RecordsCsv(rows), QStringLiteral("The list"));
    }
}

QString TForm1::AskFileName(const TFileRequest& request)
{
    QString path =
        request.Kind == TFileRequest::TKind::Save
            ? QFileDialog::getSaveFileName(this, request.Title, request.Suggested, request.Filter)
            : QFileDialog::getOpenFileName(this, request.Title, request.Suggested, request.Filter);
    // Not every platform gives the window back its activation when the dialog closes.
    activateWindow();
    return path;
}

bool TForm1::WriteWholeFile(const QString& path, const std::string& content, const QString& what)
{
    // Written aside and renamed over the old file, so that a failure leaves that file whole.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(content.data(), static_cast<qint64>(content.size())) ==
                             static_cast<qint64>(content.size()) &&
                         file.commit();
    if (!written) {
        ShowFileProblem(what + QStringLiteral(" cannot be saved to"), path, file.errorString());
    }
    return written;
}

void TForm1::ShowFileProblem(const QString& what, const QString& path, const QString& problem)
{
    // The readers' words follow a colon; here they begin a sentence.
    QString sentence = problem;
    if (!sentence.isEmpty()) {
        sentence[0] = sentence[0].toUpper();
    }
    QMessageBox::warning(
        this, QString(),
        QStringLiteral("%1 \"%2\":\n%3").arg(what, QDir::toNativeSeparators(path), sentence));
    activateWindow();
}

void TForm1::ListView1Change(std::optional<std::size_t> row)
{
    const std::optional<TDItem> item = row ? ListThrd->DeviceAt(*row) : std::nullopt;
    if (item) {
        PageControl1->ShowRecord(*item);
    } else {
        PageControl1->Clear();
    }
    // Settings is enabled exactly while the panel shows the selected row's record.
    SpeedButton2->setEnabled(item.has_value());
}

bool TForm1::RefuseValues()
{
    const auto problem = PageControl1->CheckValues();
    if (!problem) {
        return false;
    }
    ShowRefusal(problem->Message, problem->Field);
    return true;
}

bool TForm1::RefuseValuesLater(std::string& message)
{
    const auto problem = PageControl1->CheckValues();
    if (!problem) {
        return false;
    }
    message = problem->Message.toStdString();
    QTimer::singleShot(0, this, [this, text = problem->Message, field = QPointer(problem->Field)] {
        if (!Closing && field) {
            ShowRefusal(text, field);
        }
    });
    return true;
}

void TForm1::ShowRefusal(const QString& message, QWidget* field)
{
    QMessageBox::warning(this, QString(), message);
    // Not every platform gives the window back its activation when the box closes.
    activateWindow();
    PageControl1->FocusField(field);
}

void TForm1::ShowDeviceCount()
{
    ListView1->Model().SetCount(ListThrd->DeviceCountFor(SearchPress));
    ListView1->viewport()->update();
}

void TForm1::RefreshSelected(std::size_t row)
{
    // Another row may be selected by now, with values typed into the panel that are not to be
    // lost: the panel is shown again only for the row the update was for.
    if (ListView1->SelectedRow() == row) {
        ListView1Change(row);
    }
    ListView1->viewport()->update();
}

void TForm1::ShowUpdateResult(std::uint8_t updateResult)
{
    if (Closing) {
        return;
    }
    const bool ok = updateResult == 0;
    QMessageBox box(ok ? QMessageBox::Information : QMessageBox::Critical, QString(),
                    ok ? "Parameters updated successfully!" : "Parameter update error!",
                    QMessageBox::Ok, this);
    box.exec();
}

THostSnapshot TForm1::TakeSnapshot()
{
    THostSnapshot snapshot;
    const auto row = ListView1->SelectedRow();
    if (!row) {
        return snapshot; // NoSelection
    }
    // The values may have changed since Settings was pressed, while the worker was busy.
    if (RefuseValuesLater(snapshot.Refusal)) {
        snapshot.Status = THostSnapshot::TStatus::Refused;
        return snapshot;
    }
    snapshot.Status = THostSnapshot::TStatus::Taken;
    snapshot.Row = *row;
    snapshot.Values = PageControl1->TakeValues();
    return snapshot;
}

void TForm1::Beep()
{
    Sound.Beep();
}

void TForm1::Tone(int hz, std::chrono::milliseconds length)
{
    Sound.Tone(hz, length);
}

} // namespace qorvel
