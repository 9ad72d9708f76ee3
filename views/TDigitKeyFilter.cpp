#include "TDigitKeyFilter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QString>

#include <algorithm>

namespace qorvel {
namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

TDigitKeyFilter::TDigitKeyFilter(QObject* parent) : QObject(parent) {}

bool TDigitKeyFilter::e_portKeyPress(const QKeyEvent* event) const
{
    // Ctrl+Alt is how AltGr arrives on some systems, and AltGr types characters.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shortcut =
        (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && !(modifiers & Qt::AltModifier);
    if (shortcut)
        return false;
    // Backspace, Delete, Tab and Enter carry control characters, which are not printable.
    const QString text = event->text();
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.isPrint() && !IsAsciiDigit(c); });
}

bool TDigitKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && e_portKeyPress(static_cast<QKeyEvent*>(event)))
        return true;
    // Characters composed by an input method arrive as a commit, not as key presses. The event
    // is trimmed rather than dropped so that the composition still ends.
    if (event->type() == QEvent::InputMethod) {
        auto* input = static_cast<QInputMethodEvent*>(event);
        QString digits = input->commitString();
        digits.removeIf([](QChar c) { return !IsAsciiDigit(c); });
        if (digits.size() != input->commitString().size())
            input->setCommitString(digits, input->replacementStart(), input->replacementLength());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qorvel
