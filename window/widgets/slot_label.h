#pragma once
// A deck slot label: reports the pointer and button events the deck handles.

#include <QLabel>

class SlotLabel : public QLabel
{
    Q_OBJECT
public:
    SlotLabel(int index, QWidget *parent);

signals:
    void pointerMoved(int index);
    void buttonDown(int index);
    void doubleClicked(int index);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // Qt's default turns a double click into a second press; here it must only empty the slot.
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int index;
};
