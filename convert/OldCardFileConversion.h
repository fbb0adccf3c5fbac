#pragma once

#include "OldCardFile.h"

#include "data/Level.h"

#include <QString>

#include <optional>

namespace norva {

class TableFile;
class ThreadFiles;
struct ConvertedCard;

// The messages of a conversion that refuses to start.
inline constexpr const char *OtherWindowsOpenText = "Close all other NorvaCard windows before converting.";
inline constexpr const char *CardsPresentText = "NorvaCard file must be empty before converting.";

// The format of a usable version 1.0 source: the kind named by the path's last three
// characters (DAT or TPS), confirmed by opening the file with that format's reader. The path
// goes into the format's name variable. Nothing when the file is missing, the kind unknown, or
// the file not a version 1.0 card file; why then says what was wrong.
std::optional<OldFormat> checkConversionSource(const QString &path, QString *why = nullptr);

// Converts one version 1.0 card file into cards and phones, a batch at a time: first the
// records of the name key in name order, then those with a blank name in stored order (their
// phones, addresses and notes are kept too); a record blank in every field is left out.
// The window runs a batch each timer tick, the command line one batch per thousand; both run
// this same code. The target's card and phone files must be open.
class OldCardFileConversion {
public:
    struct Tally {
        qint64 toProcess = 0; // records in the old file
        qint64 processed = 0; // old records read (the progress)
        qint64 converted = 0; // old records stored with all their phones
        qint64 failed = 0;    // old records with an add that failed, each reported when it failed
        qint64 nameless = 0;  // cards stored without a name
        qint64 unlisted = 0;  // of those, the ones without a contact either: no tab lists them
        qint64 skipped = 0;   // old records blank in every field
        qint64 phones = 0;    // phones stored
    };

    OldCardFileConversion(ThreadFiles &target, OldCardFiles &sources, OldFormat format);
    ~OldCardFileConversion();
    OldCardFileConversion(const OldCardFileConversion &) = delete;
    OldCardFileConversion &operator=(const OldCardFileConversion &) = delete;

    // Opens the old file named by the format's name variable through its relation manager and
    // counts its records. Benign, or the level of the file layer's failure.
    Level open();

    // Converts up to count old records in one transaction. False once every record is done, or
    // when the conversion had to stop because the data file took no transaction (reported).
    bool convertNext(int count);

    bool isFinished() const { return m_phase == Phase::Done; }
    bool isStopped() const { return m_stopped; }
    const Tally &tally() const { return m_tally; }

    // What the user is told at the end when an old card failed, was not reached, or became a
    // card without a name; empty when every card was converted with its name.
    QString endMessage() const;

private:
    enum class Phase { Named, Nameless, Done };
    bool readNext(OldCardRecord &record);
    void convertRecord(const OldCardRecord &old);
    bool addCard(const ConvertedCard &converted);
    // Adds the file's buffer under the batch's next number, held in the buffer's number field.
    Level addNumbered(TableFile &file, qint32 &number, qint64 &next);
    bool stop(const QString &errorText);

    ThreadFiles &m_target;
    OldCardFiles &m_sources;
    OldFormat m_format;
    bool m_opened = false;
    bool m_stopped = false;
    Phase m_phase = Phase::Named;
    Tally m_tally;
    qint64 m_nextCardId = 0;
    qint64 m_nextPhoneId = 0;
};

} // namespace norva
