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

    [[nodiscard]] TListThrd& Worker() const { return *ListThrd; }

protected:
    // Closing by Exit or the close box: the worker is told at once, so whatever it waits for ends
    // and no outcome box comes up for a window that is going away.
    void closeEvent(QCloseEvent* event) override;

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
