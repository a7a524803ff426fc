/*
 * Packs a folder into a ustar tar stream and unpacks one into a new folder. write() lists and
 * sorts the entries, then gives each a 512-byte header and, for a file, its contents padded to a
 * full block. extract() walks the same sequence back, where copyFile() must use up a file's
 * contents and padding for the next readBlock() to land on a header. Damaged or refused input
 * throws ArchiveError, and whatever was unpacked by then stays in the folder.
 */
#include "package_archive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace package_archive {

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kChunk = 64 * 1024;
using Block = std::array<char, kBlock>;

// Field offsets and sizes of the ustar header.
struct Field {
    std::size_t offset;
    std::size_t size;
};
constexpr Field kName{0, 100}, kMode{100, 8}, kUid{108, 8}, kGid{116, 8}, kSize{124, 12}, kMtime{136, 12},
    kChecksum{148, 8}, kType{156, 1}, kMagic{257, 6}, kVersion{263, 2}, kPrefix{345, 155};

std::string text(const Block& block, Field field)
{
    const char* begin = block.data() + field.offset;
    return std::string(begin, strnlen(begin, field.size));
}

// Cuts a value longer than its field without an error, so writeHeader() checks name lengths first.
// The rest of the field keeps the zeros the block began with.
void put(Block& block, Field field, std::string_view value)
{
    std::memcpy(block.data() + field.offset, value.data(), std::min(value.size(), field.size));
}

// Fills in octal digits from the right and leaves the last byte zero as the terminator: 0755
// becomes "0000755". Whatever remains of the value after the loop did not fit; the 12-byte size
// field has eleven digits and so ends at 8589934591 bytes.
void putOctal(Block& block, Field field, std::uint64_t value)
{
    std::string digits(field.size - 1, '0');
    for (std::size_t i = digits.size(); i-- > 0 && value;) {
        digits[i] = char('0' + (value & 7));
        value >>= 3;
    }
    if (value)
        throw ArchiveError("a file is too large for the archive");
    put(block, field, digits);
}

// Skips leading spaces and stops at the first byte that is not an octal digit, so "0000644" with
// its zero byte gives 420. Twelve digits are 36 bits at most, so the value cannot overflow.
std::uint64_t octal(const Block& block, Field field)
{
    std::uint64_t value = 0;
    bool any = false;
    for (std::size_t i = 0; i < field.size; ++i) {
        const char c = block[field.offset + i];
        if (c == ' ' && !any)
            continue;
        if (c < '0' || c > '7')
            break;
        value = value * 8 + std::uint64_t(c - '0');
        any = true;
    }
    if (!any)
        throw ArchiveError("an archive header holds no number where one belongs");
    return value;
}

// Counts the checksum field as eight spaces, so the sum is the same before and after it is stored.
// Bytes are added unsigned, because a signed char would change the sum for names beyond ASCII.
unsigned checksum(const Block& block)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const bool inField = i >= kChecksum.offset && i < kChecksum.offset + kChecksum.size;
        sum += inField ? unsigned(' ') : unsigned(static_cast<unsigned char>(block[i]));
    }
    return sum;
}

void writeHeader(std::ostream& out, const std::string& name, char type, std::uint64_t size, bool executable)
{
    Block block{};
    if (name.size() <= kName.size) {
        put(block, kName, name);
    } else {
        // Long names split at a "/" into the prefix and the name fields.
        const std::size_t cut = name.rfind('/', kPrefix.size);
        // The search gives the last "/" at or before index 155, hence the shortest possible name
        // part; if that is over 100 bytes, no other cut fits. A 120-byte path cut at 40 gives 40
        // and 79 bytes.
        if (cut == std::string::npos || name.size() - cut - 1 > kName.size || cut == 0)
            throw ArchiveError("a path is too long for the archive: " + name);
        put(block, kPrefix, name.substr(0, cut));
        put(block, kName, name.substr(cut + 1));
    }
    putOctal(block, kMode, type == '5' || executable ? 0755 : 0644);
    putOctal(block, kUid, 0);
    putOctal(block, kGid, 0);
    putOctal(block, kSize, size);
    putOctal(block, kMtime, 0);
    block[kType.offset] = type;
    put(block, kMagic, std::string_view("ustar\0", 6));
    put(block, kVersion, "00");
    std::string sum(7, '0');
    // Has to come after the other fields are set, since the sum covers them. Six digits suffice:
    // 504 bytes of 255 and eight spaces make 128776, below 262144.
    unsigned value = checksum(block);
    for (std::size_t i = 6; i-- > 0;) {
        sum[i] = char('0' + (value & 7));
        value >>= 3;
    }
    sum[6] = '\0';
    put(block, kChecksum, std::string_view(sum.data(), 7));
    block[kChecksum.offset + 7] = ' ';
    out.write(block.data(), kBlock);
}

// 700 bytes leave 188 in the last block and get 324 zeros; a multiple of 512 gets none.
void pad(std::ostream& out, std::uint64_t size)
{
    const std::size_t rest = std::size_t(size % kBlock);
    if (rest) {
        const Block zeros{};
        out.write(zeros.data(), std::streamsize(kBlock - rest));
    }
}

bool isExecutable(const fs::path& file)
{
    const fs::perms perms = fs::status(file).permissions();
    return (perms & fs::perms::owner_exec) != fs::perms::none;
}

std::string entryName(const fs::path& relative)
{
    const std::u8string name = relative.generic_u8string();
    return std::string(name.begin(), name.end());
}

// The path of an entry under the folder; throws for a name that could reach outside it or that
// Windows would read as something else (a drive, a stream, a device separator).
fs::path safePath(const fs::path& folder, const std::string& name)
{
    if (name.empty() || name.front() == '/')
        throw ArchiveError("the archive holds an absolute or empty path");
    fs::path result = folder;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        // An empty part at the end comes from a folder's closing slash, as in "a/b/", and is let
        // through; the one inside "a//b" is refused.
        const bool trailing = part.empty() && end == name.size();
        if (!trailing) {
            if (part.empty() || part == "." || part == ".." || part.find_first_of("\\:") != std::string::npos)
                throw ArchiveError("the archive holds a path that is not allowed: " + name);
            result /= fs::path(std::u8string(part.begin(), part.end()));
        }
        start = end + 1;
    }
    return result;
}

void readBlock(std::istream& in, Block& block)
{
    if (!in.read(block.data(), kBlock))
        throw ArchiveError("the archive is cut short");
}

void copyFile(std::istream& in, const fs::path& target, std::uint64_t size)
{
    if (fs::exists(fs::symlink_status(target)))
        throw ArchiveError("the archive holds a path twice: " + entryName(target.filename()));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        throw ArchiveError("could not create " + entryName(target));
    std::vector<char> buffer(kChunk);
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t step = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
        if (!in.read(buffer.data(), std::streamsize(step)))
            throw ArchiveError("the archive is cut short");
        if (!out.write(buffer.data(), std::streamsize(step)))
            throw ArchiveError("could not write " + entryName(target) + " (is the disk full?)");
        left -= step;
    }
    // Closing flushes what is still buffered, so a full disk may show only here.
    out.close();
    if (!out)
        throw ArchiveError("could not write " + entryName(target) + " (is the disk full?)");
    const std::size_t rest = std::size_t(size % kBlock);
    if (rest && !in.ignore(std::streamsize(kBlock - rest)))
        throw ArchiveError("the archive is cut short");
}

}  // namespace

void write(const fs::path& folder, std::ostream& out)
{
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || (!entry.is_directory() && !entry.is_regular_file()))
            throw ArchiveError("only folders and regular files can be packed: " + entryName(entry.path()));
        entries.push_back(entry.path());
    }
    // Directory iteration has no set order; sorting makes it repeatable and puts a folder before
    // its contents.
    std::sort(entries.begin(), entries.end());
    std::vector<char> buffer(kChunk);
    for (const fs::path& path : entries) {
        const std::string name = entryName(path.lexically_relative(folder));
        if (fs::is_directory(path)) {
            writeHeader(out, name + '/', '5', 0, false);
            continue;
        }
        const std::uint64_t size = fs::file_size(path);
        writeHeader(out, name, '0', size, isExecutable(path));
        std::ifstream in(path, std::ios::binary);
        std::uint64_t copied = 0;
        // The last read usually falls short and fails, yet gcount() still holds its bytes: 100000
        // bytes come as 65536 and 34464.
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
            out.write(buffer.data(), in.gcount());
            copied += std::uint64_t(in.gcount());
        }
        // The header with the size is already out, so a different count would shift every later
        // header.
        if (copied != size)
            throw ArchiveError("a file changed while it was packed: " + name);
        pad(out, size);
    }
    const Block zeros{};
    out.write(zeros.data(), kBlock);
    out.write(zeros.data(), kBlock);
    if (!out)
        throw ArchiveError("the archive could not be written");
}

void extract(std::istream& in, const fs::path& folder)
{
    // create_directory() returns false without an error when the folder exists, so nothing is
    // unpacked over older files.
    std::error_code error;
    if (!fs::create_directory(folder, error))
        throw ArchiveError("could not create the folder " + entryName(folder) + (error ? ": " + error.message() : " (it exists)"));
    for (;;) {
        Block block;
        readBlock(in, block);
        if (std::all_of(block.begin(), block.end(), [](char c) { return c == 0; }))
            return;
        if (text(block, kMagic) != "ustar" || octal(block, kChecksum) != checksum(block))
            throw ArchiveError("the archive holds a damaged header");
        std::string name = text(block, kName);
        const std::string prefix = text(block, kPrefix);
        if (!prefix.empty())
            name = prefix + '/' + name;
        const fs::path target = safePath(folder, name);
        const char type = block[kType.offset];
        if (type == '5') {
            fs::create_directories(target, error);
            if (error)
                throw ArchiveError("could not create " + entryName(target) + ": " + error.message());
            continue;
        }
        // Old tar files mark a regular file with a zero byte. Links are refused here, so no entry
        // can make one for later paths to pass through.
        if (type != '0' && type != '\0')
            throw ArchiveError("the archive holds an entry that is neither a folder nor a file: " + name);
        fs::create_directories(target.parent_path(), error);
        if (error)
            throw ArchiveError("could not create " + entryName(target.parent_path()) + ": " + error.message());
        copyFile(in, target, octal(block, kSize));
        // 0100 is the owner's execute bit, the one isExecutable() looks for: 0755 has it, 0644
        // does not.
        if (octal(block, kMode) & 0100)
            fs::permissions(target, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, error);
    }
}

}  // namespace package_archive
