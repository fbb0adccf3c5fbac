#include "PageList.h"

#include <QDir>
#include <QFile>

namespace norva {

PageList::PageList()
    : m_dir(QDir::tempPath() + QStringLiteral("/norvapbk-pages-XXXXXX"))
{
    if (!m_dir.isValid())
        m_error = m_dir.errorString();
}

bool PageList::append(const Page &page)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no folder for the pages: %1").arg(m_dir.errorString());
        return false;
    }
    const QString path = m_dir.filePath(QStringLiteral("page%1.npg").arg(m_count + 1, 6, 10, QLatin1Char('0')));
    QString error;
    if (!writePageFile(page, path, &error)) {
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error);
        return false;
    }
    ++m_count;
    return true;
}

QString PageList::fileName(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    return m_dir.filePath(QStringLiteral("page%1.npg").arg(index + 1, 6, 10, QLatin1Char('0')));
}

bool PageList::read(int index, Page *page) const
{
    QString error;
    if (index < 0 || index >= m_count) {
        m_error = QStringLiteral("no page %1").arg(index + 1);
        return false;
    }
    if (!readPageFile(fileName(index), page, &error)) {
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName(index)), error);
        return false;
    }
    return true;
}

bool PageList::fillInPageTotal()
{
    const QString placeholder = QString::fromLatin1(TotalPlaceholder);
    const QString total = fourPositions(count());
    for (int i = 0; i < count(); ++i) {
        Page page;
        if (!read(i, &page))
            return false;
        bool changed = false;
        for (PageItem &item : page.items) {
            if (item.kind == PageItem::Text && item.text.contains(placeholder)) {
                item.text.replace(placeholder, total);
                item.rect.setWidth(ReportMeasure::width(page.fonts.at(item.font), item.text));
                changed = true;
            }
        }
        QString error;
        if (changed && !writePageFile(page, fileName(i), &error)) {
            m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName(i)), error);
            return false;
        }
    }
    return true;
}

void PageList::clear()
{
    for (int i = 0; i < m_count; ++i)
        QFile::remove(fileName(i));
    m_count = 0;
}

} // namespace norva
