/*
 * Changes one font property at a time by copying the widget's font, altering the copy and setting
 * it back, which keeps the other properties.
 */
#include "WidgetLooks.h"

#include <QString>
#include <QWidget>

void redoLayout(QWidget* widget)
{
    if (widget->isVisible()) {
        widget->hide();
        widget->show();
    }
}

void setWidgetPointSize(QWidget* widget, int pt)
{
    if (pt < 1)
        return;
    QFont f = widget->font();
    f.setPointSize(pt);
    widget->setFont(f);
}

void setWidgetFontFamily(QWidget* widget, const QString& family)
{
    QFont f = widget->font();
    f.setFamily(family);
    widget->setFont(f);
}
