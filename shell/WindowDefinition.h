#pragma once

class QWidget;

namespace norva {

// Window definitions (.ui files) give sizes in dialog units as dynamic properties; this turns
// them into pixels by the definition's font, through the one dialog-unit conversion:
//   dialogSize (QSize)            fixed size of a control (buttons, entries), kept when hidden
//   dialogMinimumSize (QSize)     minimum size of a control that grows with the window
//   dialogWidth (int)             fixed width of an entry
//   dialogIndent (int)            left indent of a display string or prompt
//   dialogColumns (QString)       "130,110,90" column widths of a list
//   dialogHeaderIndents (QString) "0,0,4" header text indents of a list
//   dialogCellIndent (int)        text indent of every cell of a list
// The root's own designedSize (QSize) is read by the window procedure.
void applyWindowDefinition(QWidget *root);

// After setupUi of a window laid out in dialog units: geometry to pixels, and the round dots
// (QFrames with the "dot" property) drawn as filled green circles.
void decorateDialogUnitsWindow(QWidget *window);

} // namespace norva

#include <QList>

class QString;
class QTableView;

namespace norva {

// Column widths of a list from its dialogColumns, once its model is set.
void applyColumnWidths(QTableView *table);
// The room a list has beyond its designed column widths goes to the stretching columns, in
// proportion to their designed widths; the others keep theirs. Call when the list's width changes.
void stretchColumns(QTableView *table, const QList<int> &stretching);
// A header text with the column's header indent from dialogHeaderIndents.
QString headerText(const QTableView *table, int column, const QString &text);

} // namespace norva
