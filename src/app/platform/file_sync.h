#pragma once

// Pushes a file's written bytes to the disk, so that a rename after it never publishes a file whose
// content is still only in the cache. fd is the C runtime descriptor of the open file.
bool syncFileToDisk(int fd);
