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
    const QString path = m_dir.filePath(QStringLiteral("page%1.npg").arg(m_files.size() + 1, 6, 10, QLatin1Char('0')));
    QString error;
    if (!writePageFile(page, path, &error)) {
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error);
        return false;
    }
    m_files.append(path);
    return true;
}

bool PageList::read(int index, Page *page) const
{
    QString error;
    if (index < 0 || index >= m_files.size()) {
        m_error = QStringLiteral("no page %1").arg(index + 1);
        return false;
    }
    if (!readPageFile(m_files.at(index), page, &error)) {
        m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_files.at(index)), error);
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
        if (changed && !writePageFile(page, m_files.at(i), &error)) {
            m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_files.at(i)), error);
            return false;
        }
    }
    return true;
}

void PageList::clear()
{
    for (const QString &file : std::as_const(m_files))
        QFile::remove(file);
    m_files.clear();
}

} // namespace norva
