#pragma once

#include <filesystem>
#include <iosfwd>
#include <stdexcept>

// The payload of an update package: a program folder as a POSIX ustar archive holding folders and
// regular files only (an executable keeps its executable bit), so standard tools can list it.
// Written and read here, without links, devices or paths that leave the folder.
namespace package_archive {

class ArchiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes every folder and regular file under the folder, in name order. Throws ArchiveError.
void write(const std::filesystem::path& folder, std::ostream& out);

// Unpacks the archive into a folder that does not exist yet (it is created). A failure (a bad
// entry, a full disk) throws ArchiveError and may leave the folder half written: the caller owns it.
void extract(std::istream& in, const std::filesystem::path& folder);

}  // namespace package_archive
