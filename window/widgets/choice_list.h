#pragma once
// List1's widget: a list box that reports when the player chooses an entry, and
// only then. Qt also moves the current row on its own (a list without one makes its
// first entry current when it gets the focus), so the current row is no choice.

#include <QListWidget>

class ChoiceList : public QListWidget
{
    Q_OBJECT
public:
    explicit ChoiceList(QWidget *parent);

    // The selected entry, from 0; -1 when none is.
    int selectedRow() const;

signals:
    // A press on an entry (also the one already chosen), or a key or a drag that
    // selected another entry. Once per choice.
    void entryChosen();

protected:
    // Qt selects an entry on a press of any button, the right one included, so the
    // panel follows every press that lands on an entry.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void reportIfSelectionMoved(int selectedBefore);
};
