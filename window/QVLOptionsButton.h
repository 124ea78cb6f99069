#pragma once

#include <QPushButton>

class QT_ClientWindow;

// An option of the window layouts: a check box, or one of a numbered group of exclusive choices.
// The buttons of a group are found through buttonList (ChatFontTables.h).
class QVLOptionsButton : public QPushButton
{
    Q_OBJECT

public:
    QVLOptionsButton();
    ~QVLOptionsButton() override;

    void setUpButton(bool exclusive, QString text, short group, int value, QT_ClientWindow* owner, int pt);
    void setSelected(bool selected, int pt);
    short groupNumber() const { return group; }
    int savedValue() const { return value; }
    bool isSelected() const { return selected; }
    void setSize(QRect screen, QRect window, int pt);

public slots:
    // Toggles the selection of an enabled button; the windows call it on the clicked button.
    void handleReleased();

private:
    void mark(bool on);

    bool exclusive = false;
    short group = 0;
    int value = 0;
    bool selected = false;
    bool listed = false; // entered in buttonList by setUpButton
};
