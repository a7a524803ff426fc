#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// Starts the compiled updater detached from the app, so it outlives the app's exit. Each argument
// reaches the updater as it is: no command interpreter, no script built from strings. Its current
// folder is the one given, never the installation, which Windows would then refuse to rename.
class UpdaterLauncher
{
public:
    // The updater's file name beside the host program.
    static QString fileName();
    // None when it started; otherwise why it could not.
    static std::optional<std::string> startDetached(const QString& updater, const QStringList& arguments,
                                                    const QString& folder);
};
