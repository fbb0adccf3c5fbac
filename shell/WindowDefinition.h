#pragma once

class QWidget;

namespace norva {

// The one way to apply a window's design. Window definitions (.ui files) give sizes in dialog
// units; this turns them into pixels by the definition's font, through the one dialog-unit
// conversion. The definition's font is the dialog font, or the system font when the root sets
// systemFont (bool). A definition without a layout places its controls by geometries in dialog
// units; controls with naturalSize (bool) take their natural size there, and round dots (QFrames
// with dot (bool)) are drawn as filled green circles. Controls in layouts carry:
//   dialogSize (QSize)            fixed size of a control (buttons, entries), kept when hidden
//   dialogMinimumSize (QSize)     minimum size of a control that grows with the window
//   dialogWidth (int)             fixed width of an entry
//   dialogCharacters (int)        characters (capitals too) an entry shows at least, wider than designed
//                                 if its frame and margins leave less room
//   dialogIndent (int)            left indent of a display string or prompt
//   dialogColumns (QString)       "130,110,90" column widths of a list
//   dialogHeaderIndents (QString) "0,0,4" header text indents of a list
//   dialogCellIndent (int)        text indent of every cell of a list
//   dialogColumnCharacters (QString) "0,0,0,10" characters (capitals too) a column shows at least
// Every entry is held to the single-line text rule. The root's own designedSize (QSize) is read
// by the window pattern (WindowPattern::applyDefinition, which calls this).
void applyWindowDefinition(QWidget *root);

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
