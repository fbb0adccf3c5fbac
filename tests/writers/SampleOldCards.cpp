/*
 * Generates test cards that are the same on every run, because the random generator is seeded with
 * a fixed value. Field patterns come from the card index. The cards are then written with the
 * default layout, as DAT and as TopSpeed files, in a folder or in the temporary folder of
 * SampleOldFiles.
 */
#include "SampleOldCards.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringList>

namespace norva::test {

std::vector<OldCard> sampleOldCards(int count)
{
    const QStringList first{"anna", "Björn", "CARLOS", "Dörte", "émile", "Frank", "gus", "Hélène"};
    const QStringList last{"Smith", "müller", "O'Brien", "NGUYEN", "García", "Øster", "van Dijk"};
    const QStringList ext{"12", "x4", "Home", "Work"};
    QRandomGenerator random(42);
    std::vector<OldCard> cards;
    // A negative count reserves nothing, and the loop does not run.
    cards.reserve(size_t(qMax(0, count)));
    for (int i = 0; i < count; ++i) {
        OldCard c;
        if (i % 50 != 0)
            c.fields[0] = QStringLiteral("%1 %2 %3")
                              .arg(last[random.bounded(int(last.size()))], first[random.bounded(int(first.size()))])
                              .arg(random.bounded(10000));
        c.fields[1] = QStringLiteral("%1 Main Street").arg(i);
        // Index 7 gives 555-0007.
        c.fields[4] = QStringLiteral("555-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
        if (i % 2 == 0) {
            c.fields[6] = QStringLiteral("555-%1").arg((i * 7) % 10000, 4, 10, QLatin1Char('0'));
            // Even cards cycle through the extensions: i=0 gives "12", i=2 gives "x4", i=4 gives
            // "Home", i=6 gives "Work", and i=8 gives "12" again.
            c.fields[7] = ext[(i / 2) % ext.size()];
        }
        if (i % 3 == 0)
            c.fields[8] = QStringLiteral("555-0000");
        c.fields[9] = first[i % first.size()];
        if (i % 3 == 1)
            c.notes = QStringLiteral("Met at the fair; call after five. ").repeated(1 + i % 6).left(240);
        cards.push_back(c);
    }
    return cards;
}

bool writeSampleOldFiles(const QString &folder, int count)
{
    const QDir dir(folder);
    const std::vector<OldCard> cards = sampleOldCards(count);
    // When writeDat fails, writeTps is not called.
    return writeDat(dir.filePath(QStringLiteral("OLD.DAT")), cards)
        && writeTps(dir.filePath(QStringLiteral("OLD.TPS")), cards);
}

SampleOldFiles::SampleOldFiles(int count) : written(dir.isValid() && writeSampleOldFiles(dir.path(), count)) {}

} // namespace norva::test
