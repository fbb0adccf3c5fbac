/*
 * Helpers for benchmark set-up: a folder for generated files, chosen by an environment variable,
 * and random capitalised words built from two-letter syllables.
 */
#include "BenchText.h"

#include <QDir>

namespace norva::bench {

QString benchDir(const QString &inside)
{
    QString dir = qEnvironmentVariable("NORVA_BENCH_DIR", QStringLiteral("/tmp/norva-bench"));
    if (!inside.isEmpty())
        dir += u'/' + inside;
    QDir().mkpath(dir);
    return dir;
}

QString randomWord(QRandomGenerator &random, int minLength, int maxLength)
{
    static const char *syllables[] = {"an", "be", "ca", "do", "el", "fa", "gi", "ho", "in", "ju",
                                      "ka", "lo", "ma", "ne", "or", "pa", "qu", "ri", "sa", "te",
                                      "ur", "vi", "we", "xa", "yo", "ze", "st", "ch", "th", "ll"};
    QString word;
    const int length = int(random.bounded(minLength, maxLength + 1));
    // Whole syllables are appended until the length is reached, so the word may run one letter
    // over; for a length of 5, three syllables give six letters and left() cuts them to five.
    while (word.size() < length)
        word += QLatin1String(syllables[random.bounded(30)]);
    word[0] = word[0].toUpper();
    return word.left(length);
}

} // namespace norva::bench
