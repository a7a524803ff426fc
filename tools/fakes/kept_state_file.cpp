/*
 * Restores a JSON state through the caller's callback and later replaces the whole file with each
 * write; the path that open() returns is the one to hand to write().
 */
#include "kept_state_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

namespace kept_state_file {

QString open(const char* component, const QString& folder, const QString& fileName,
             const std::function<void(const nlohmann::ordered_json&)>& restore)
{
    const std::string prefix = std::string(component) + ' ';
    if (!QDir().mkpath(folder))
        throw std::runtime_error(prefix + "cannot make the state folder " + folder.toStdString());
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    // A missing file is a first run: restore is not called and no error is raised.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(prefix + "cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        // The parse and the callback share this try, so valid JSON of the wrong shape, which makes
        // restore throw, gets the same message with the path.
        try {
            restore(nlohmann::ordered_json::parse(file.readAll().toStdString()));
        } catch (const std::exception& error) {
            throw std::runtime_error(prefix + path.toStdString() + " is not a state it kept (" + error.what()
                                     + "); start afresh without it");
        }
    }
    return path;
}

void write(const char* component, const QString& path, const nlohmann::ordered_json& state)
{
    QSaveFile file(path);
    const std::string text = state.dump(2);
    // A short write counts as a failure too, and commit() is reached only after the full text;
    // until it succeeds, the earlier file stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit())
        std::fprintf(stderr, "%s cannot keep the state in %s: %s\n", component, qPrintable(path), qPrintable(file.errorString()));
}

}  // namespace kept_state_file
