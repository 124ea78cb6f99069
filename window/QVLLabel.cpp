#include "QVLLabel.h"

#include "QT_ClientWindow.h"
#include "WidgetLooks.h"

QVLLabel::QVLLabel() : QLabel(nullptr)
{
    // Titles carry nicks from the servers: shown as written, never read as markup.
    setTextFormat(Qt::PlainText);
}

void QVLLabel::setParent(QT_ClientWindow* owner, int pt)
{
    setWidgetFontFamily(this, QStringLiteral("Helvetica"));
    setWidgetPointSize(this, pt);
    setStyleSheet(
        QStringLiteral("background-color:transparent;border: 1px solid black;font-size:%1pt;vertical-align:top;")
            .arg(pt));
    this->owner = owner;
}

void QVLLabel::setSize(QSize, QRect, int pt)
{
    setWidgetPointSize(this, pt);
    redoLayout(this);
}

void QVLLabel::Enable()
{
    setStyleSheet(QStringLiteral("background-color:#ffffff;border: 1px solid #004400;"));
}

void QVLLabel::Disable()
{
    setStyleSheet(QStringLiteral("background-color:transparent;border-width:0px;"));
}

void QVLLabel::setText(QString text, int pt)
{
    QLabel::setText(text);
    // The look first: a sheet replaced after the font would take its font size back.
    if (text.isEmpty())
        Disable();
    else
        Enable();
    setWidgetPointSize(this, pt);
}

void QVLLabel::setFontSize(int pt)
{
    setWidgetPointSize(this, pt);
}

void QVLLabel::returnToNormal()
{
    if (owner)
        owner->returnToMain();
}

void QVLLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    returnToNormal();
}
