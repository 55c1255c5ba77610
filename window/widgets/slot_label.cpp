#include "window/widgets/slot_label.h"

#include <QMouseEvent>

SlotLabel::SlotLabel(int index, QWidget *parent)
    : QLabel(parent)
    , index(index)
{
    // Movement without a held button must reach the slot too.
    setMouseTracking(true);
}

void SlotLabel::mouseMoveEvent(QMouseEvent *event)
{
    emit pointerMoved(index);
    event->accept();
}

void SlotLabel::mousePressEvent(QMouseEvent *event)
{
    emit buttonDown(index);
    event->accept();
}

void SlotLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClicked(index);
    event->accept();
}
