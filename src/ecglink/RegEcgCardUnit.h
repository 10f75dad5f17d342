#pragma once
// What the recorder window computes when it makes a card, apart from the
// window: the card file name from the patient name and exam start, the
// host's transliteration, and the exam description for the card builder.
#include "card/RamDump.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// Cyrillic letters of code page 1251 to Latin ("Щётка/Ёж" gives
// "SHCHyotka_YOj"); the characters not allowed in file names, the space,
// "«" and the double quote become "_". Everything else stays.
QString TransliterateName(const QString &text);

// "<name> yyyy-mm-dd hh-nn-ss", made one safe file-name component (a name
// from a patient file or a host can hold separators or ".."); transliterated
// for a host launch.
QString CardBaseName(const QString &patientName, const QDate &date, const QTime &time, bool transliterate);
// The start text the host gets back: "yyyy-mm-dd hh-nn-ss".
QString CardStartText(const QDate &date, const QTime &time);
// The card file directly inside `location`: the base name and ".vorn";
// empty when it would lie anywhere else (then making the card creates no
// folder but the chosen one).
QString CardFilePath(const QString &location, const QString &baseName);

// The exam description handed to the card builder: the dump card's keys in
// the same order, with empty values left out.
QStringList ExamDescription(const TRamCardPatient &patient);
