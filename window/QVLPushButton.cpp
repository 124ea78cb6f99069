/*
 * Fits the button's font to its width by passing requested point sizes through normalizePointSize
 * before they reach the font or the style sheet. The fit depends on the width at the time of the
 * call, so a resized button needs a new call.
 */
#include "QVLPushButton.h"

#include "WidgetLooks.h"

#include <QFontMetrics>

QVLPushButton::QVLPushButton() : QPushButton(nullptr) {}

QVLPushButton::QVLPushButton(int pt) : QPushButton(nullptr)
{
    const int fitted = normalizePointSize(pt);
    setWidgetPointSize(this, fitted);
    applySheet(fitted);
}

void QVLPushButton::applySheet(int pt)
{
    setStyleSheet(QStringLiteral("background-color:#eeeeee;font-size:%1pt;height:2em;line-height:2em;"
                                 "border:3px outset #888888")
                      .arg(pt));
}

void QVLPushButton::setParent(QString text, QT_ClientWindow* owner, int pt)
{
    setText(text);
    this->owner = owner;
    // For pt 20 the font is fitted from 16, while the sheet below is fitted from the full 20.
    const int fitted = normalizePointSize(int(pt * 0.8));
    setWidgetFontFamily(this, QStringLiteral("Helvetica"));
    setWidgetPointSize(this, fitted);
    applySheet(normalizePointSize(pt));
}

void QVLPushButton::setLabel(QString text, QT_ClientWindow* owner, int pt)
{
    const int fitted = normalizePointSize(pt);
    setWidgetPointSize(this, fitted);
    setText(text);
    this->owner = owner;
    applySheet(fitted);
}

void QVLPushButton::setSelected(bool selected, int pt)
{
    const int fitted = normalizePointSize(pt);
    setWidgetPointSize(this, fitted);
    if (selected)
        applySheet(fitted);
}

void QVLPushButton::setSize(QRect, QRect, int pt)
{
    setWidgetPointSize(this, normalizePointSize(pt));
}

int QVLPushButton::normalizePointSize(int pt)
{
    QFont f = font();
    // QFont rejects sizes below 1, so such a request is measured at 1.
    f.setPointSize(pt > 0 ? pt : 1);
    const int w = QFontMetrics(f).boundingRect(QStringLiteral("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX")).width();
    const int bw = width();
    int result = pt;
    // With pt 20, a button 200 wide and a sample 400 wide, 400 exceeds 160 and the result is 20 *
    // 200 / 400 = 10.
    if (w > 0.8 * bw)
        result = int(double(pt) * double(bw) / double(w));
    redoLayout(this);
    return result;
}
