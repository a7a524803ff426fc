#pragma once

#include <optional>
#include <string>
#include <vector>

// One argument of a command line as CommandLineToArgvW reads it back: quoted, with the backslashes
// before a quote (and before the closing one) doubled.
std::wstring quotedArgument(const std::wstring& argument);

// Starts a program detached from this one, without a console window, with each argument reaching it
// as it is (quoted the way CommandLineToArgvW reads it back) and `folder` as its current folder.
// None when it started; otherwise why it could not.
std::optional<std::string> startDetachedProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                                const std::wstring& folder);
