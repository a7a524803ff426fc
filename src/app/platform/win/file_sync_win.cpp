#include "platform/file_sync.h"

#include <io.h>

bool syncFileToDisk(int fd)
{
    return _commit(fd) == 0;
}
