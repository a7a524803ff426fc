#pragma once

#include <QString>

// The licence key wherever staff see it or a log carries it: eight bullets, then its last four
// characters (the bullets alone for a key of four characters or fewer).
QString maskedLicenseKey(const QString& key);
