#include "update_log.h"

#include <ctime>
#include <fstream>

namespace update_log {

Log appendingTo(const std::filesystem::path& file)
{
    return [file](const std::string& line) {
        const std::time_t now = std::time(nullptr);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
        std::ofstream log(file, std::ios::app);
        log << '[' << stamp << "] " << line << std::endl;
    };
}

std::string seconds(std::chrono::milliseconds duration)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace update_log
