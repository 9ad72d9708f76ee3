#pragma once

#include <QObject>

class QEvent;
class QKeyEvent;

namespace qorvel {

// The key filter shared by the port fields and the version field: of the characters typed, only
// "0" to "9" get through, the rest are dropped without a sound. Keys that type nothing (arrows,
// Home, End, Delete, Tab, Enter, Backspace) and Ctrl shortcuts pass, so pasted text is taken as
// it is. Install one filter on as many fields as need it.
class TDigitKeyFilter : public QObject
{
    Q_OBJECT

public:
    explicit TDigitKeyFilter(QObject* parent = nullptr);

    // True when the key is to be dropped.
    [[nodiscard]] bool e_portKeyPress(const QKeyEvent* event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace qorvel
