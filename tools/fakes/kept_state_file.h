#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <functional>

// A fake's state kept in one JSON file across runs of its program, as a real service keeps its
// database: written through a temporary file and a rename, so that a program killed at any moment
// leaves its last whole state behind. `component` prefixes every message ("[FakeBackend]").
namespace kept_state_file {

// Makes the folder and, when it holds the file, hands its state to `restore`; returns the file's
// path. Throws std::runtime_error with the text to show when the folder cannot be made or the file
// cannot be read.
QString open(const char* component, const QString& folder, const QString& fileName,
             const std::function<void(const nlohmann::ordered_json&)>& restore);

// Writes the state; a failure is reported on the console, and the fake goes on.
void write(const char* component, const QString& path, const nlohmann::ordered_json& state);

}  // namespace kept_state_file
