#include "window/widgets/choice_list.h"

#include <QMouseEvent>

ChoiceList::ChoiceList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int ChoiceList::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ChoiceList::mousePressEvent(QMouseEvent *event)
{
    const bool onEntry = indexAt(event->position().toPoint()).isValid();
    QListWidget::mousePressEvent(event);
    if (onEntry)
        emit entryChosen();
}

// Dragging with a button held moves the selection from entry to entry.
void ChoiceList::mouseMoveEvent(QMouseEvent *event)
{
    const int before = selectedRow();
    QListWidget::mouseMoveEvent(event);
    reportIfSelectionMoved(before);
}

// Arrow keys, Page Up and Down, Home, End, Space and typing a name's first letters.
void ChoiceList::keyPressEvent(QKeyEvent *event)
{
    const int before = selectedRow();
    QListWidget::keyPressEvent(event);
    reportIfSelectionMoved(before);
}

void ChoiceList::reportIfSelectionMoved(int selectedBefore)
{
    const int now = selectedRow();
    if (now >= 0 && now != selectedBefore)
        emit entryChosen();
}
