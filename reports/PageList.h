#pragma once

#include "Page.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace norva {

// The pages of one run, one page file each, in page order, in a temporary folder of the run
// that goes when the list does (at the end of the run, or when the program exits).
class PageList {
public:
    PageList();
    PageList(const PageList &) = delete;
    PageList &operator=(const PageList &) = delete;

    // False when the temporary folder could not be made; error() says why.
    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The page's file; empty for no such page.
    QString fileName(int index) const;

    // Writes the page as the next one. False with error() set when it could not be written.
    bool append(const Page &page);
    // Page index (0-based) read back; false with error() set.
    bool read(int index, Page *page) const;

    // Replaces the placeholder on every page by the number of pages, right-aligned in four
    // positions. False with error() set when a page could not be rewritten.
    bool fillInPageTotal();

    void clear();
    QString error() const { return m_error; }

    static constexpr const char *TotalPlaceholder = "?PP?";
    static QString fourPositions(int number) { return QStringLiteral("%1").arg(number, 4); }

private:
    QTemporaryDir m_dir;
    int m_count = 0; // page files are named by their number: nothing kept per page

    mutable QString m_error;
};

} // namespace norva
