#pragma once
// What the mail dialog hands the SMTP transport, worked out from the mail
// settings. Stored encryption 1 to 4 all mean TLS 1.2 or later from the
// first byte; 0 means STARTTLS, demanded when the log-in would otherwise
// cross in clear and taken when offered otherwise.
#include "ConfigFileFormat.h"
#include "platform/SmtpTransport.h"

namespace MailSending {

// A CA bundle in place of the system's and shorter time-outs (tests with a
// server of their own).
struct TTuning {
    QString CaFile;
    int ConnectTimeoutMs = 30000;
    int ReplyTimeoutMs = 120000;
};
void SetTuning(const TTuning &tuning);
TTuning Tuning();

SmtpTransport::TSettings TransportSettings(const TMailConfig &config);

// Removes every entry equal to `value` (Latin letters compared without
// case), puts it first and keeps at most 100 entries.
void AddToHistory(const QString &value, QStringList &list);

} // namespace MailSending
