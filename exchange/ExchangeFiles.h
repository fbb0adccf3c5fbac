#pragma once

// Reading and writing exchange files by their kind, as the commands and windows use them.

#include "ExchangeCard.h"

#include <QString>

namespace norva {

enum class ExchangeKind { VCard, Csv, OldPhoneBook, Unknown };

// By the name's extension: .vcf/.vcard, .csv, .tps.
ExchangeKind exchangeKindOf(const QString &path);

// Reads a vCard, CSV or earlier program's file; false with why when nothing could be read
// from it.
bool readExchangeFile(const QString &path, ExchangeBatch &batch, QString *why);

// Writes the cards as vCard or CSV into a new file (or over a regular one), all or nothing.
bool writeExchangeFile(const QString &path, const std::vector<ExchangeCard> &cards, QString *why);

} // namespace norva
