#include "platform/file_sync.h"

#include <unistd.h>

bool syncFileToDisk(int fd)
{
    return ::fsync(fd) == 0;
}
