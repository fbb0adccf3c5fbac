#pragma once

#include "OldCardFile.h"

#include "data/Connection.h"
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

// What a conversion finds in a data file that already holds cards: the state an unfinished
// conversion recorded with its last whole batch.
struct UnfinishedConversion {
    enum Verdict {
        None,         // no conversion was left unfinished: the cards are the user's
        SameSource,   // of this old file, and the phone book unchanged since: it can carry on
        OtherSource,  // of another old file, or of this one since changed
        ChangedSince, // of this old file, but the phone book changed after its last batch
    };
    Verdict verdict = None;
    QString source;       // the old file it converted
    qint64 processed = 0; // old records done
    qint64 toProcess = 0;
    QString state; // what OldCardFileConversion::carryOn takes

    // One line for the user: why a conversion cannot start, or that it carries on.
    QString text() const;
};
UnfinishedConversion findUnfinishedConversion(ThreadFiles &target, const QString &sourcePath);

// Converts one version 1.0 card file into cards and phones, a batch at a time: first the
// records of the name key in name order, then those with a blank name in stored order (their
// phones, addresses and notes are kept too); a record blank in every field is left out.
// The window runs a batch each timer tick, the command line one batch per thousand; both run
// this same code. The target's card and phone files must be open.
class OldCardFileConversion {
public:
    struct Tally {
        qint64 toProcess = 0;  // records in the old file
        qint64 processed = 0;  // old records read (the progress)
        qint64 converted = 0;  // old records stored with all their phones
        qint64 failed = 0;     // old records with an add that failed, each reported when it failed
        qint64 nameless = 0;   // cards stored without a name
        qint64 unlisted = 0;   // of those, the ones without a contact either: no tab lists them
        qint64 skipped = 0;    // old records blank in every field
        qint64 phones = 0;     // phones stored
        qint64 unreadable = 0; // records the damaged old file could not give (none converted)
        qint64 carriedOn = 0;  // of processed, those an earlier run converted before it stopped
    };

    OldCardFileConversion(ThreadFiles &target, OldCardFiles &sources, OldFormat format);
    ~OldCardFileConversion();
    OldCardFileConversion(const OldCardFileConversion &) = delete;
    OldCardFileConversion &operator=(const OldCardFileConversion &) = delete;

    // Opens the old file named by the format's name variable through its relation manager and
    // counts its records. Benign, or the level of the file layer's failure.
    Level open();
    // After open(): carries on after the last whole batch of an unfinished conversion of the
    // same file (UnfinishedConversion::state). False when the state does not fit the file.
    bool carryOn(const QString &state);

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
    // The state recorded with a batch: the source, where the reading is, the tally, and what
    // the phone book holds once the batch is in.
    QString state() const;
    void added(TableFile &file, qint64 number);

    ThreadFiles &m_target;
    OldCardFiles &m_sources;
    OldFormat m_format;
    bool m_opened = false;
    bool m_stopped = false;
    Phase m_phase = Phase::Named;
    Tally m_tally;
    qint64 m_nextCardId = 0;
    qint64 m_nextPhoneId = 0;
    qint64 m_readInPhase = 0;
    QString m_sourcePath;
    Connection::TableSummary m_cards; // the phone book as the batches left it
    Connection::TableSummary m_phones;
};

} // namespace norva
