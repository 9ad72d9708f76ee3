#include "TIpEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <QTimer>

namespace qorvel {
namespace {

// Qt reads mask characters the other way round from the classic masked edit: "9" is a required
// digit and "0" an optional one, so the classic "099" group is "900" here.
constexpr QLatin1StringView IpMask("900.900.900.900; ");

constexpr qsizetype GroupCount = 4;
constexpr qsizetype GroupWidth = 3;
constexpr QChar Blank = u' ';
constexpr QChar Dot = u'.';

constexpr QLatin1StringView RefusalText("Invalid input value.  Use escape key to abandon changes");

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// One piece of the program's text as the three characters of its group: digits and blanks only,
// an over-long piece trimmed before it is cut, a short one padded with blanks.
QString GroupOf(const QString& piece)
{
    QString group;
    for (const QChar c : piece) {
        if (IsAsciiDigit(c) || c == Blank)
            group += c;
    }
    if (group.size() > GroupWidth)
        group = group.trimmed();
    group = group.left(GroupWidth).leftJustified(GroupWidth, Blank);
    // Qt's mask cannot hold a digit right after a blank required position when it places text,
    // so such a group gives up its leading blank rather than push its digits into the next one.
    if (group[0] == Blank && group[1] != Blank)
        group = group.mid(1).leftJustified(GroupWidth, Blank);
    return group;
}

// The input that makes Qt's mask show the groups exactly. A blank typed on a required position
// fills that position and the next one, so a group starting with two blanks is spelt with one.
QString MaskInput(const QString& text)
{
    const QStringList pieces = text.split(Dot);
    QString input;
    for (qsizetype g = 0; g < GroupCount; ++g) {
        const QString group = GroupOf(g < pieces.size() ? pieces[g] : QString());
        if (group[0] == Blank)
            input += QString(Blank) + group[2];
        else
            input += group;
        if (g + 1 < GroupCount)
            input += Dot;
    }
    return input;
}

bool FromWithinWindow(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

} // namespace

TIpEdit::TIpEdit(QWidget* parent) : QLineEdit(parent)
{
    setInputMask(QString(IpMask));
    // The mask takes any Unicode digit ("²", "٣") and the module reads ASCII only, so a validator
    // refuses the rest. It must also call an address with a missing required digit Intermediate:
    // Qt emits editingFinished whenever the validator's verdict is Acceptable, mask or not. The
    // second branch does that: it never matches in full, its end lies one character past the text.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9][0-9 ]{2}(?:\\.[0-9][0-9 ]{2}){3}"
                                          "|[0-9 ]{3}(?:\\.[0-9 ]{3}){3}.")),
        this));
    m_restoreText = MaskedText();
    // A change that leaves the field unmodified came from the program (setText, clear, undo back
    // to the start), and so is what Escape should return to.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!isModified())
            m_restoreText = MaskedText();
    });
}

QString TIpEdit::MaskedText() const
{
    return displayText();
}

void TIpEdit::SetProgramText(const QString& text)
{
    Place(text);
    m_restoreText = MaskedText();
}

bool TIpEdit::IsComplete() const
{
    return hasAcceptableInput();
}

bool TIpEdit::event(QEvent* event)
{
    // Claimed before shortcuts see it: with edits to abandon, Escape is the field's and not, say,
    // a dialog's way to close.
    if (event->type() == QEvent::ShortcutOverride && isModified() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

bool TIpEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (m_swallowClicks && watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: {
            const auto* target = static_cast<const QWidget*>(watched);
            if (target != this && !isAncestorOf(target) && target->window() == window())
                return true;
            break;
        }
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void TIpEdit::focusInEvent(QFocusEvent* event)
{
    // Coming back from another window, a menu or the refusal's own box is not a new entry: the
    // user's changes are still the ones Escape should abandon.
    if (!m_refusing && FromWithinWindow(event->reason()))
        m_restoreText = MaskedText();
    QLineEdit::focusInEvent(event);
}

void TIpEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (m_refusing || !isModified() || IsComplete() || !LeavesWithinWindow(event->reason()))
        return;
    Refuse(event->reason() == Qt::MouseFocusReason);
}

void TIpEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && isModified()) {
        Place(m_restoreText);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool TIpEdit::LeavesWithinWindow(Qt::FocusReason reason) const
{
    if (!FromWithinWindow(reason) || !isVisible() || !isEnabled())
        return false;
    // Focus has already moved when the field hears of it; no new owner means it was cleared.
    const QWidget* next = QApplication::focusWidget();
    return next && next != this && next->window() == window() && window()->isActiveWindow();
}

int TIpEdit::FirstFault() const
{
    const QString text = MaskedText();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype column = i % (GroupWidth + 1);
        bool fits = IsAsciiDigit(text[i]);
        if (column == GroupWidth)
            fits = text[i] == Dot;
        else if (column > 0)
            fits = fits || text[i] == Blank;
        if (!fits)
            return static_cast<int>(i);
    }
    return 0;
}

void TIpEdit::Refuse(bool swallowClick)
{
    m_refusing = true;
    // The press that moved the focus is still to be delivered once this returns; it must not
    // press a button or place a cursor elsewhere.
    if (swallowClick) {
        m_swallowClicks = true;
        qApp->installEventFilter(this);
    }
    setFocus(Qt::OtherFocusReason);
    setCursorPosition(FirstFault());
    emit InputRefused();
    QApplication::beep();

    const QPointer<TIpEdit> self(this);
    auto* box = new QMessageBox(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                                QString(RefusalText), QMessageBox::Ok, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
    if (!self)
        return;

    // Not every platform hands activation back to the window when its modal box closes.
    if (!window()->isActiveWindow())
        window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
    m_refusing = false;
    if (swallowClick) {
        QTimer::singleShot(0, this, [this] {
            if (m_refusing)
                return;
            m_swallowClicks = false;
            qApp->removeEventFilter(this);
        });
    }
}

void TIpEdit::Place(const QString& text)
{
    setText(MaskInput(text));
}

} // namespace qorvel
