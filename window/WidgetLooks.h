#pragma once

class QWidget;
class QString;

// Small steps the window widgets share.

// A visible widget is hidden and shown again so that its layout is redone; a hidden one stays hidden.
void redoLayout(QWidget* widget);
// The widget's font with another point size (sizes below 1 are ignored, as QFont ignores them).
void setWidgetPointSize(QWidget* widget, int pt);
// The widget's font with another family.
void setWidgetFontFamily(QWidget* widget, const QString& family);
