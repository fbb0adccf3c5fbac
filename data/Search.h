#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norva::Search {

// What a search holds, parsed from what a user typed. Words are matched as the name order
// treats them (SortKey::fold: no case, no accents), each as the start of a word of the card;
// a phrase in double quotes as whole words in that order. Every term must match somewhere in
// the card: its name, contact, address lines, notes, or any phone's number or type.
struct Term {
    QStringList tokens;  // folded words
    bool phrase = false; // quoted: whole words; else the last word is the start of one
};

struct Query {
    QList<Term> terms;
    // A query of phone digits alone ("555 12", "(555) 123"): a card also matches when one of its
    // phones' digits, read from the start of a group of them, start with these.
    QString digits;
};

// The longest text a search takes; longer text is refused with a reason.
constexpr int MaxLength = 500;
// Terms beyond this many are refused: each costs a look-up.
constexpr int MaxTerms = 16;

// The query, or nothing with why set: nothing to search for, or too long.
std::optional<Query> parse(QStringView text, QString *why);

// The words of a text as the search sees them, each folded, in order: runs of letters,
// digits, marks, private-use characters and symbols (emoji); anything else separates them.
QStringList words(QStringView text);
// The digit forms of a phone number: its digits from the start of each group of them
// ("(555) 123-4567": 5551234567, 1234567, 4567).
QStringList phoneDigits(QStringView number);
// The same forms of a number in UTF-8, joined by spaces, as the file's index holds them.
QByteArray phoneDigitsJoined(QByteArrayView utf8);

// A card as the search reads it.
struct CardText {
    QString name, address, address2, address3, contact, notes;
    struct Phone {
        QString number, type;
    };
    QList<Phone> phones;
};

// Whether the card holds every term (the scan, and the tests' reference).
bool matches(const Query &query, const CardText &card);

// Every word the card's texts can be found by, each once, sorted: the words of its fields and
// phones as matches() reads them, and the phones' digit forms. A term matches only where each
// of its words is (or, the last unquoted one, starts) one of these, so an index of them finds
// at least every card matches() does.
QStringList indexWords(const CardText &card);

// Where the card matched, to show beside it: "Notes: …the garage key…",
// "Phone: (802) 555-0143"; empty when it does not match.
QString foundIn(const Query &query, const CardText &card);

} // namespace norva::Search
