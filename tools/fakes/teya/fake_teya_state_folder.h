#pragma once

#include <QString>

class FakeTeya;

// A folder that keeps the fake Teya's sign-ins (the access and refresh tokens its identity host
// issued) across runs of the program that runs it, as Teya keeps a kiosk's sign-in while the
// kiosk and the shop's computer restart. They are read back when the program starts, and written
// again after every token request, before its answer leaves, through a temporary file and a
// rename. Payment requests are not kept: a restarted fake starts with none.
namespace FakeTeyaStateFolder {

// The file in the folder that holds the sign-ins.
QString stateFile(const QString& folder);

// Reads the folder's sign-ins into the fake when it has some (a missing folder is made) and keeps
// them there from then on. Throws std::runtime_error with the text to show when the folder cannot
// be made or its file cannot be read.
void keep(FakeTeya& teya, const QString& folder);

}  // namespace FakeTeyaStateFolder
