#pragma once

#include <QLineEdit>
#include <QString>

class QEvent;
class QFocusEvent;
class QKeyEvent;

namespace qorvel {

// An IPv4 address field: four groups of one required and two optional digits between fixed dots,
// a missing digit shown as a space, 15 characters in all. Once the user has changed it, moving
// to another widget of the same window while a required digit is missing is refused with a beep
// and a message box, and the focus stays; Escape abandons the user's changes. Text that the
// program fills in (SetProgramText, or setText and clear called by code) is not checked until the
// user edits it.
class TIpEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TIpEdit(QWidget* parent = nullptr);

    // The text as shown, blanks as spaces, always 15 characters ("192.168.1  .10 "); this is the
    // text the program sends. text() would not do: it drops the blanks, so "1  .2" reads "1.2".
    [[nodiscard]] QString MaskedText() const;

    // Fills the field from the program, dotted ("192.168.1.100") or masked ("192.168.1  .100");
    // each dot-separated piece lands in its own group, "" gives the empty mask. The text becomes
    // what Escape returns to, and it is not checked on leaving until the user edits it.
    void SetProgramText(const QString& text);

    // Every group holds its required digit, and only ASCII digits are in the field.
    [[nodiscard]] bool IsComplete() const;

signals:
    // A refused exit, emitted just before the message box opens.
    void InputRefused();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] bool LeavesWithinWindow(Qt::FocusReason reason) const;
    [[nodiscard]] int FirstFault() const;
    void Refuse(bool swallowClick);
    void Place(const QString& text);

    // What Escape brings back: the text at the last entry from within the window, or the
    // program's last fill, whichever came later.
    QString m_restoreText;
    // Set while a refusal is shown, when focus events come from the message box and not the user.
    bool m_refusing = false;
    // Set while the mouse press that tried to leave is still on its way to the widget it hit.
    bool m_swallowClicks = false;
};

} // namespace qorvel
