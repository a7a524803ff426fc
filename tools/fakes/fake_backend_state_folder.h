#pragma once

#include <QString>

class FakeBackend;

// A folder that keeps the fake backend's state (FakeBackend::savedState) across runs of
// fake-backend, as a real backend keeps its database: the state is read back when the program
// starts, and written again after every request that may have changed it (any but a GET), before
// its answer leaves, through a temporary file and a rename, so that a program killed at any moment
// leaves its last whole state behind, and one that answered has kept what it answered for.
namespace FakeBackendStateFolder {

// The file in the folder that holds the state.
QString stateFile(const QString& folder);

// Reads the folder's state into the backend when it has one (a missing folder is made) and keeps
// it there from then on. Throws std::runtime_error with the text to show when the folder cannot be
// made or its state cannot be read.
void keep(FakeBackend& backend, const QString& folder);

}  // namespace FakeBackendStateFolder
