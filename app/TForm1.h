#pragma once

#include "TListThrd.h"
#include "TListThrdHost.h"
#include "TSound.h"

#include <QWidget>

#include <memory>
#include <optional>

class QToolButton;

namespace qorvel {

class TDeviceListView;
class TSettingsPanel;

// The main window: the device list, the settings panel and the Search, Settings and Exit
// buttons. It owns the worker for its whole life and is the worker's host.
class TForm1 : public QWidget, public TListThrdHost
{
    Q_OBJECT

public:
    // The worker reads ./Qorvel.ini unless the options say otherwise.
    explicit TForm1(TListThrdOptions options = {}, QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The worker's calls, run on this window's thread.
    void ShowDeviceCount() override;
    void RefreshSelected(std::size_t row) override;
    void ShowUpdateResult(std::uint8_t updateResult) override;
    THostSnapshot TakeSnapshot() override;
    void Beep() override;
    void Tone(int hz, std::chrono::milliseconds length) override;

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();

    // The entries of the device list's context menu.
    void CopyMac1Click();
    void SaveSettings1Click();
    void LoadSettings1Click();
    void ExportList1Click();

    [[nodiscard]] TListThrd& Worker() const { return *ListThrd; }

    // What a file dialog is to ask for. Suggested is a whole path, in the user's documents
    // folder.
    struct TFileRequest
    {
        enum class TKind
        {
            Open,
            Save,
        };
        TKind Kind = TKind::Open;
        QString Title;
        QString Suggested;
        QString Filter;
    };

protected:
    // Closing by Exit or the close box: the worker is told at once, so whatever it waits for ends
    // and no outcome box comes up for a window that is going away.
    void closeEvent(QCloseEvent* event) override;

    // Asks the user for a file; empty when the dialog is cancelled. The suites answer instead.
    virtual QString AskFileName(const TFileRequest& request);

private:
    void FormCreate(TListThrdOptions options);
    void FormDestroy();
    void ListView1Change(std::optional<std::size_t> row);
    // Tells the user which value cannot be sent, and puts the focus there. False if none.
    bool RefuseValues();
    // The same, but the box comes up once the current call has returned, so the worker never
    // waits behind it. False if every value can be sent.
    bool RefuseValuesLater(std::string& message);
    void ShowRefusal(const QString& message, QWidget* field);
    QToolButton* AddSpeedButton(const char* name, QRect geometry, const QString& caption,
                                const QString& picture);
    // Writes a whole file, or tells the user why it could not: false then.
    bool WriteWholeFile(const QString& path, const std::string& content, const QString& what);
    void ShowFileProblem(const QString& what, const QString& path, const QString& problem);

    TDeviceListView* ListView1 = nullptr;
    TSettingsPanel* PageControl1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    TSound Sound;
    std::uint64_t SearchPress = 0;
    bool Closing = false;
    std::unique_ptr<TListThrd> ListThrd;
};

} // namespace qorvel
