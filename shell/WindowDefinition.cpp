#include "WindowDefinition.h"
#include "EntryText.h"

#include "DialogUnits.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTableView>

namespace norva {

namespace {

QList<int> numbers(const QVariant &list)
{
    QList<int> result;
    for (const QString &part : list.toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        result.append(part.trimmed().toInt());
    return result;
}

// Cells of a list: text indented, a border on the right of every column.
class ColumnDelegate : public QStyledItemDelegate {
public:
    ColumnDelegate(int indent, QObject *parent) : QStyledItemDelegate(parent), m_indent(indent) {}

    int indent() const { return m_indent; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(m_indent + 1, 0);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented(option);
        indented.rect.adjust(m_indent, 0, 0, 0);
        // The highlight covers the whole cell, the text starts at the indent.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        QStyledItemDelegate::paint(painter, indented, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

private:
    int m_indent;
};

// A text measured at a whole number of pixels may take a fraction more when drawn.
constexpr int FractionOfAPixel = 1;

// The width of an entry whose text area holds the given pixels: the entry's frame and margins
// added as the entry measures its own preferred size.
int entryWidthAround(QLineEdit *entry, int textPixels)
{
    constexpr int innerMargin = 2; // each side, inside the frame, fixed in QLineEdit
    const QMargins text = entry->textMargins();
    const QMargins contents = entry->contentsMargins();
    QStyleOptionFrame option;
    option.initFrom(entry);
    option.lineWidth =
        entry->hasFrame() ? entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry) : 0;
    option.state |= QStyle::State_Sunken;
    const int inner = textPixels + FractionOfAPixel + 2 * innerMargin + text.left() + text.right() + contents.left()
        + contents.right();
    return entry->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, entry->sizeHint().height()), entry)
        .width();
}

// The width of a list column whose cells show the given pixels of text: the cell's indent, the
// item view's text margins and the column's border added.
// Room for count characters of a text that may be all capitals ("HOME PHONE"): an average
// character is narrower than most capitals and than the letters of many short words.
int roomForCharacters(const QFontMetrics &metrics, int count)
{
    return metrics.horizontalAdvance(QString(count, QLatin1Char('H')));
}

int columnWidthAround(const QTableView *table, int textPixels)
{
    const auto *delegate = dynamic_cast<const ColumnDelegate *>(table->itemDelegate());
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    return textPixels + FractionOfAPixel + 2 * margin + (delegate ? delegate->indent() + 1 : 0);
}

} // namespace

namespace {

void drawDots(QWidget *root)
{
    for (QFrame *dot : root->findChildren<QFrame *>()) {
        if (!dot->property("dot").toBool())
            continue;
        const int radius = qMin(dot->width(), dot->height()) / 2;
        dot->setStyleSheet(
            QStringLiteral("background-color: #008000; border: 1px solid #008000; border-radius: %1px;").arg(radius));
    }
}

} // namespace

void applyWindowDefinition(QWidget *root)
{
    root->setFont(root->property("systemFont").toBool() ? DialogUnits::systemFont() : DialogUnits::dialogFont());
    if (!root->layout()) {
        DialogUnits::scaleChildren(root);
        drawDots(root);
    }
    const DialogUnits units(root);
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *child : children) {
        // The design's values are dynamic properties: a widget without any is not searched
        // through its classes' properties for each name.
        const QList<QByteArray> names = child->dynamicPropertyNames();
        const auto designed = [child, &names](const char *name) {
            return names.contains(name) ? child->property(name) : QVariant();
        };
        const QVariant size = designed("dialogSize");
        if (size.isValid()) {
            child->setFixedSize(units.toPixels(size.toSize()));
            // A hidden control (the standard Help button) still holds its place in the design,
            // so its neighbours stay where they were drawn.
            QSizePolicy policy = child->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            child->setSizePolicy(policy);
        }
        const QVariant minimum = designed("dialogMinimumSize");
        if (minimum.isValid())
            child->setMinimumSize(units.toPixels(minimum.toSize()));
        const QVariant width = designed("dialogWidth");
        if (width.isValid())
            child->setFixedWidth(units.xToPixels(width.toInt()));
        if (auto *entry = qobject_cast<QLineEdit *>(child)) {
            holdToTextRule(entry);
            const QVariant characters = designed("dialogCharacters");
            if (characters.isValid())
                entry->setFixedWidth(
                    qMax(entry->minimumWidth(),
                         entryWidthAround(entry, roomForCharacters(entry->fontMetrics(), characters.toInt()))));
        }
        const QVariant indent = designed("dialogIndent");
        if (auto *label = qobject_cast<QLabel *>(child); label && indent.isValid())
            label->setIndent(units.xToPixels(indent.toInt()));
        auto *table = qobject_cast<QTableView *>(child);
        if (!table)
            continue;
        const QVariant cellIndent = designed("dialogCellIndent");
        if (cellIndent.isValid())
            table->setItemDelegate(new ColumnDelegate(units.xToPixels(cellIndent.toInt()), table));
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QVariantList pixels;
        const QList<int> characters = numbers(designed("dialogColumnCharacters"));
        for (int columnWidth : numbers(designed("dialogColumns"))) {
            const int shown = characters.value(pixels.size());
            const int least = shown > 0 ? columnWidthAround(table, roomForCharacters(table->fontMetrics(), shown)) : 0;
            pixels.append(qMax(units.xToPixels(columnWidth), least));
        }
        child->setProperty("columnPixels", pixels);
        QVariantList headerPixels;
        for (int headerIndent : numbers(designed("dialogHeaderIndents")))
            headerPixels.append(units.xToPixels(headerIndent));
        child->setProperty("headerIndentPixels", headerPixels);
    }
}

namespace {

// Gives the list's columns their widths, told to the list at once rather than as the header's
// signals tell it: then the list repaints its columns from a timer of its own, once more after
// its next paint, which follows a change of width anyway.
void resizeColumns(QTableView *table, const QList<int> &widths)
{
    QHeaderView *header = table->horizontalHeader();
    bool resized = false;
    {
        const QSignalBlocker quiet(header);
        for (int column = 0; column < widths.size(); ++column) {
            resized = resized || header->sectionSize(column) != widths.at(column);
            header->resizeSection(column, widths.at(column));
        }
    }
    if (resized) {
        QMetaObject::invokeMethod(table, "updateGeometries"); // the sideways scroll bar's range
        table->viewport()->update();
    }
}

} // namespace

void applyColumnWidths(QTableView *table)
{
    QList<int> widths;
    for (const QVariant &pixels : table->property("columnPixels").toList())
        widths << pixels.toInt();
    resizeColumns(table, widths);
}

void stretchColumns(QTableView *table, const QList<int> &stretching)
{
    const QVariantList pixels = table->property("columnPixels").toList();
    int designed = 0;
    int stretchingDesigned = 0;
    for (int column = 0; column < pixels.size(); ++column) {
        designed += pixels.at(column).toInt();
        if (stretching.contains(column))
            stretchingDesigned += pixels.at(column).toInt();
    }
    // A column made wider than designed (for its characters) is paid for by the stretching
    // ones, down to three quarters of their design, before the list has to scroll sideways.
    const int extra = qMax(-stretchingDesigned / 4, table->viewport()->width() - designed);
    QList<int> widths;
    int given = 0;
    for (int column = 0; column < pixels.size(); ++column) {
        int width = pixels.at(column).toInt();
        if (stretching.contains(column) && stretchingDesigned > 0) {
            // The last stretching column takes what rounding left over.
            const int share = column == stretching.last() ? extra - given : extra * width / stretchingDesigned;
            given += share;
            width += share;
        }
        widths << width;
    }
    resizeColumns(table, widths);
}

QString headerText(const QTableView *table, int column, const QString &text)
{
    // Header sections draw their own text; an indent is made of spaces of the header's font.
    const QVariantList pixels = table->property("headerIndentPixels").toList();
    const int indent = pixels.value(column).toInt();
    const int space = qMax(1, table->horizontalHeader()->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    return QString(qRound(double(indent) / space), QLatin1Char(' ')) + text;
}

} // namespace norva
