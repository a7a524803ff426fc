#pragma once

#include <QByteArray>

// The short page that proves a network printer prints: "TEST PRINT" in double size between two
// rules, then a cut. It has no code-table preamble and leaves centring on.
QByteArray printerTestPageBytes();
