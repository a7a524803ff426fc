#pragma once

// The few assertions the Windows test programs need (Qt Test is not built for mingw-w64 here).
// A program lists its cases and hands them to runCases; a failed CHECK ends its case, the others go
// on. The last line is "<n> passed, <n> failed".

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace check {

struct Failure {
    std::string where;
    std::string what;
};

struct Case {
    const char* name;
    std::function<void()> run;
};

// UTF-8 of a path, for messages and comparisons.
inline std::string text(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

template <typename T>
std::string shown(const T& value)
{
    std::string quoted = "\"";
    if constexpr (std::is_convertible_v<T, std::string>)
        return quoted.append(value).append("\"");
    else if constexpr (std::is_same_v<T, std::filesystem::path>)
        return quoted.append(text(value)).append("\"");
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        std::string list = "{";
        for (const std::string& item : value)
            list.append(list.size() > 1 ? ", " : "").append(shown(item));
        return list + "}";
    }
    else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

inline std::string where(const char* file, int line)
{
    return std::string(std::strrchr(file, '/') ? std::strrchr(file, '/') + 1 : file) + ":" + std::to_string(line);
}

// Runs the cases named on the command line, or all of them; 0 when every one passed.
inline int runCases(const std::vector<Case>& cases, int argc, char** argv)
{
    int passed = 0;
    int failed = 0;
    for (const Case& testCase : cases) {
        bool chosen = argc < 2;
        for (int i = 1; i < argc; ++i)
            chosen = chosen || std::strcmp(argv[i], testCase.name) == 0;
        if (!chosen)
            continue;
        try {
            testCase.run();
            std::printf("PASS   : %s\n", testCase.name);
            ++passed;
        } catch (const Failure& failure) {
            std::printf("FAIL!  : %s\n   %s: %s\n", testCase.name, failure.where.c_str(), failure.what.c_str());
            ++failed;
        } catch (const std::exception& error) {
            std::printf("FAIL!  : %s\n   threw: %s\n", testCase.name, error.what());
            ++failed;
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace check

#define CHECK(condition)                                                                 \
    do {                                                                                 \
        if (!(condition))                                                                \
            throw check::Failure{check::where(__FILE__, __LINE__), "not true: " #condition}; \
    } while (false)

#define CHECK_EQUAL(actual, expected)                                                                  \
    do {                                                                                               \
        const auto& actualValue = (actual);                                                            \
        const auto& expectedValue = (expected);                                                        \
        if (!(actualValue == expectedValue))                                                           \
            throw check::Failure{check::where(__FILE__, __LINE__), #actual " is " + check::shown(actualValue) \
                                                                       + ", expected " + check::shown(expectedValue)}; \
    } while (false)
