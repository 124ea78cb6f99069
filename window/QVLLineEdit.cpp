/*
 * Gives the input line a look for each state through style sheets: grey at first, white when
 * enabled, transparent when disabled, with a thicker green border while focused. The focus
 * handlers leave a disabled line's look alone.
 */
#include "QVLLineEdit.h"

#include "WidgetLooks.h"

namespace
{
const char* const kEnabledSheet = "background-color:#ffffff;border: 1px solid #004400;";
}

QVLLineEdit::QVLLineEdit() : QLineEdit(nullptr)
{
    setStyleSheet(QStringLiteral("background-color:#cccccc;border: 1px solid black;vertical-align:top;"));
}

void QVLLineEdit::setSize(QRect, QRect, int)
{
    setWidgetFontFamily(this, QStringLiteral("Helvetica"));
    redoLayout(this);
}

void QVLLineEdit::Enable()
{
    setEnabled(true);
    setStyleSheet(QLatin1String(kEnabledSheet));
    setReadOnly(false);
}

void QVLLineEdit::Disable()
{
    // Disabling a focused line takes its focus away, and focusOutEvent may then set the white
    // sheet, so the transparent one is set last.
    setEnabled(false);
    setStyleSheet(QStringLiteral("background-color:transparent;border:1px solid #333333;"));
}

void QVLLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (isEnabled())
        setStyleSheet(QStringLiteral("background-color:#ffffff;border:2px solid #007700;"));
}

void QVLLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (isEnabled())
        setStyleSheet(QLatin1String(kEnabledSheet));
}
