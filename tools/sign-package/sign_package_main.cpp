#include "package_archive.h"
#include "update_package.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

// sign-package --key <file with the 64-hex-digit seed> --version <version> --input <program folder>
//              --output <package file>
// Packs the program folder and signs it with its version. The key file is read, never printed.
int main(int argc, char** argv)
{
    std::string keyFile, version, input, output;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--key")
            keyFile = value;
        else if (name == "--version")
            version = value;
        else if (name == "--input")
            input = value;
        else if (name == "--output")
            output = value;
    }
    if (keyFile.empty() || version.empty() || input.empty() || output.empty() || argc % 2 == 0) {
        std::cerr << "usage: sign-package --key <seed file> --version <version> --input <folder> --output <file>\n";
        return 2;
    }
    try {
        std::ifstream keyStream(keyFile);
        std::string seed;
        // The first line that is not a comment holds the seed.
        for (std::string line; std::getline(keyStream, line);) {
            if (!line.empty() && line.front() != '#') {
                seed = line;
                break;
            }
        }
        const auto key = update_package::secretKeyFromSeedHex(seed);
        if (!key) {
            std::cerr << "sign-package: the key file holds no 64-hex-digit seed\n";
            return 1;
        }
        std::stringstream payload(std::ios::in | std::ios::out | std::ios::binary);
        package_archive::write(fs::path(input), payload);
        std::ofstream package(output, std::ios::binary | std::ios::trunc);
        update_package::sign(payload, version, *key, package);
        package.close();
        if (!package) {
            std::cerr << "sign-package: could not write " << output << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "sign-package: " << e.what() << "\n";
        return 1;
    }
    std::cout << "sign-package: " << output << " (version " << version << ")\n";
    return 0;
}
